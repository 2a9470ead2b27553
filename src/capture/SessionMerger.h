#pragma once

#include <filesystem>
#include <stdexcept>

namespace quorva {

// Appends a further shot, recorded as a recording folder of its own, to an
// existing recording: frames, fingerprints, input events, narration and
// transcript continue the existing timeline half a second after its end, and
// the existing manifest is rewritten. The shot's folder is only read.
//
// The existing recording stays loadable whatever happens: every new file is
// first written under a temporary name, then all of them are renamed into
// place with the manifest last, and a failure while renaming puts the
// previous files back. A failed merge can simply be tried again.
class SessionMerger {
public:
    class MergeError : public std::runtime_error {
    public:
        enum class Kind { differentDisplay };
        static MergeError differentDisplay() { return MergeError(); }
        Kind kind() const { return Kind::differentDisplay; }

    private:
        MergeError()
            : std::runtime_error(
                  "The new shot was recorded on a display of a different size, so it was kept as its own guide.")
        {
        }
    };

    // Throws MergeError::differentDisplay when the capture or fingerprint
    // sizes differ, StoreError when a manifest is missing or unreadable (the
    // shot's is read first).
    static void checkCompatible(const std::filesystem::path& shot, const std::filesystem::path& existing);

    // Runs checkCompatible, then merges. Blocking file work: call it off the
    // interface thread. Throws the first error that stops it (StoreError,
    // std::filesystem::filesystem_error, std::system_error, EncodingError);
    // the existing recording is then exactly as it was.
    static void merge(const std::filesystem::path& shot, const std::filesystem::path& existing);
};

} // namespace quorva
