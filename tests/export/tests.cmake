# The export tests decode what they wrote: GIFs with giflib, archives with
# libarchive; videos are read back with ffprobe and ffmpeg's libraries.
target_link_libraries(${target} PRIVATE quorva_generation)
