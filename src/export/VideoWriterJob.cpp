#include "export/VideoWriterJob.h"

#include "document/RenderFonts.h"
#include "export/VideoFrameRenderer.h"

#include <QImage>
#include <QPainter>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <string>

namespace quorva {

namespace {

std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

[[noreturn]] void fail(const std::string& reason)
{
    throw VideoExportError::failed(reason);
}

void checkAv(int code, const std::string& what)
{
    if (code < 0)
        fail(what + " (" + avError(code) + ")");
}

struct FormatOut {
    AVFormatContext* ctx = nullptr;
    bool opened = false;
    ~FormatOut()
    {
        if (ctx && opened && !(ctx->oformat->flags & AVFMT_NOFILE))
            avio_closep(&ctx->pb);
        avformat_free_context(ctx);
    }
};
struct FormatIn {
    AVFormatContext* ctx = nullptr;
    ~FormatIn() { avformat_close_input(&ctx); }
};
struct Codec {
    AVCodecContext* ctx = nullptr;
    ~Codec() { avcodec_free_context(&ctx); }
};
struct Frame {
    AVFrame* f = av_frame_alloc();
    ~Frame() { av_frame_free(&f); }
};
struct Packet {
    AVPacket* p = av_packet_alloc();
    ~Packet() { av_packet_free(&p); }
};
struct Scaler {
    SwsContext* s = nullptr;
    ~Scaler() { sws_freeContext(s); }
};
struct Resampler {
    SwrContext* s = nullptr;
    ~Resampler() { swr_free(&s); }
};
struct Fifo {
    AVAudioFifo* f = nullptr;
    ~Fifo() { av_audio_fifo_free(f); }
};

constexpr int kSampleRate = 44100;

// The narration: decoded, resampled to 44.1 kHz mono float planar, shifted
// by the offset, cut to [0, L) and encoded as AAC.
class NarrationTrack {
public:
    NarrationTrack(const std::filesystem::path& file, AVFormatContext* out, double offset, double length)
        : offset_(offset), length_(length)
    {
        if (avformat_open_input(&in_.ctx, file.c_str(), nullptr, nullptr) < 0)
            fail("the narration couldn't be read");
        if (avformat_find_stream_info(in_.ctx, nullptr) < 0)
            fail("the narration couldn't be read");
        const AVCodec* decoder = nullptr;
        streamIndex_ = av_find_best_stream(in_.ctx, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (streamIndex_ < 0 || !decoder)
            fail("the narration has no sound to use");
        inStream_ = in_.ctx->streams[streamIndex_];
        decode_.ctx = avcodec_alloc_context3(decoder);
        checkAv(avcodec_parameters_to_context(decode_.ctx, inStream_->codecpar), "the narration couldn't be read");
        checkAv(avcodec_open2(decode_.ctx, decoder, nullptr), "the narration couldn't be decoded");

        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!aac)
            fail("no AAC encoder");
        encode_.ctx = avcodec_alloc_context3(aac);
        encode_.ctx->sample_rate = kSampleRate;
        av_channel_layout_default(&encode_.ctx->ch_layout, 1);
        encode_.ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encode_.ctx->bit_rate = 64000;
        encode_.ctx->time_base = AVRational{1, kSampleRate};
        if (out->oformat->flags & AVFMT_GLOBALHEADER)
            encode_.ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        checkAv(avcodec_open2(encode_.ctx, aac, nullptr), "the AAC encoder couldn't start");

        AVChannelLayout mono;
        av_channel_layout_default(&mono, 1);
        checkAv(swr_alloc_set_opts2(&resample_.s, &mono, AV_SAMPLE_FMT_FLTP, kSampleRate, &decode_.ctx->ch_layout,
                                  decode_.ctx->sample_fmt, decode_.ctx->sample_rate, 0, nullptr),
              "the narration couldn't be converted");
        checkAv(swr_init(resample_.s), "the narration couldn't be converted");
        fifo_.f = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 1, kSampleRate);
        if (!fifo_.f)
            fail("out of memory");
        // Samples before the video's start are dropped: skip that many.
        skip_ = offset_ < 0 ? std::int64_t(std::llround(-offset_ * kSampleRate)) : 0;
        // Silence before a narration that starts late.
        lead_ = offset_ > 0 ? std::int64_t(std::llround(offset_ * kSampleRate)) : 0;
        limit_ = std::int64_t(std::floor(length_ * kSampleRate));
        // The sound track joins the file last, so a narration that can't be
        // used leaves the file as it was (the video is then written silent).
        stream_ = avformat_new_stream(out, nullptr);
        if (!stream_)
            fail("no audio track");
        stream_->time_base = encode_.ctx->time_base;
        checkAv(avcodec_parameters_from_context(stream_->codecpar, encode_.ctx), "no audio track");
    }

    AVStream* stream() const { return stream_; }
    double writtenSeconds() const { return double(queued_) / kSampleRate; }
    bool finished() const { return finished_; }
    std::int64_t samplesEncoded() const { return encoded_; }

    // Feeds narration until `seconds` of output time are queued (or it ends).
    void feed(double seconds, AVFormatContext* out)
    {
        while (!finished_ && writtenSeconds() < seconds)
            step(out);
    }
    void finish(AVFormatContext* out)
    {
        while (!finished_)
            step(out);
        flushFifo(out, true);
        checkAv(avcodec_send_frame(encode_.ctx, nullptr), "the sound couldn't be encoded");
        drain(out);
    }

private:
    void step(AVFormatContext* out)
    {
        if (queued_ >= limit_) {
            finished_ = true;
            return;
        }
        if (lead_ > 0) {
            const int n = int(std::min<std::int64_t>(lead_, 4096));
            std::vector<float> zeros(std::size_t(n), 0.0f);
            void* planes[1] = {zeros.data()};
            push(planes, n, out);
            lead_ -= n;
            return;
        }
        const int got = av_read_frame(in_.ctx, packet_.p);
        if (got == AVERROR_EOF) {
            if (!decoderFlushed_) {
                decoderFlushed_ = true;
                avcodec_send_packet(decode_.ctx, nullptr);
                receiveDecoded(out);
            }
            finished_ = true;
            return;
        }
        checkAv(got, "the narration couldn't be read");
        if (packet_.p->stream_index == streamIndex_) {
            const int sent = avcodec_send_packet(decode_.ctx, packet_.p);
            av_packet_unref(packet_.p);
            if (sent < 0 && sent != AVERROR(EAGAIN))
                fail("the narration couldn't be decoded (" + avError(sent) + ")");
            receiveDecoded(out);
        } else {
            av_packet_unref(packet_.p);
        }
    }

    void receiveDecoded(AVFormatContext* out)
    {
        while (true) {
            const int r = avcodec_receive_frame(decode_.ctx, decoded_.f);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return;
            if (r < 0)
                fail("the narration couldn't be decoded (" + avError(r) + ")");
            const int room = swr_get_out_samples(resample_.s, decoded_.f->nb_samples);
            std::vector<float> buffer(std::size_t(std::max(room, 1)));
            std::uint8_t* planes[1] = {reinterpret_cast<std::uint8_t*>(buffer.data())};
            const int n = swr_convert(resample_.s, planes, room, const_cast<const std::uint8_t**>(decoded_.f->extended_data),
                                      decoded_.f->nb_samples);
            av_frame_unref(decoded_.f);
            if (n < 0)
                fail("the narration couldn't be converted");
            int first = 0;
            if (skip_ > 0) {
                first = int(std::min<std::int64_t>(skip_, n));
                skip_ -= first;
            }
            if (n - first > 0) {
                void* start[1] = {buffer.data() + first};
                push(start, n - first, out);
            }
        }
    }

    void push(void** planes, int count, AVFormatContext* out)
    {
        const std::int64_t room = limit_ - queued_;
        count = int(std::min<std::int64_t>(count, room));
        if (count <= 0) {
            finished_ = true;
            return;
        }
        if (av_audio_fifo_write(fifo_.f, planes, count) < count)
            fail("out of memory");
        queued_ += count;
        flushFifo(out, false);
    }

    void flushFifo(AVFormatContext* out, bool all)
    {
        const int frameSize = encode_.ctx->frame_size > 0 ? encode_.ctx->frame_size : 1024;
        while (av_audio_fifo_size(fifo_.f) >= frameSize || (all && av_audio_fifo_size(fifo_.f) > 0)) {
            const int n = std::min(frameSize, av_audio_fifo_size(fifo_.f));
            Frame frame;
            frame.f->nb_samples = n;
            frame.f->format = AV_SAMPLE_FMT_FLTP;
            frame.f->sample_rate = kSampleRate;
            av_channel_layout_default(&frame.f->ch_layout, 1);
            checkAv(av_frame_get_buffer(frame.f, 0), "out of memory");
            if (av_audio_fifo_read(fifo_.f, reinterpret_cast<void**>(frame.f->data), n) < n)
                fail("the sound couldn't be encoded");
            frame.f->pts = encoded_;
            encoded_ += n;
            checkAv(avcodec_send_frame(encode_.ctx, frame.f), "the sound couldn't be encoded");
            drain(out);
        }
    }

    void drain(AVFormatContext* out)
    {
        while (true) {
            const int r = avcodec_receive_packet(encode_.ctx, packet_.p);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return;
            checkAv(r, "the sound couldn't be encoded");
            av_packet_rescale_ts(packet_.p, encode_.ctx->time_base, stream_->time_base);
            packet_.p->stream_index = stream_->index;
            checkAv(av_interleaved_write_frame(out, packet_.p), "the file couldn't be written");
        }
    }

    double offset_;
    double length_;
    FormatIn in_;
    Codec decode_;
    Codec encode_;
    Resampler resample_;
    Fifo fifo_;
    Frame decoded_;
    Packet packet_;
    AVStream* inStream_ = nullptr;
    AVStream* stream_ = nullptr;
    int streamIndex_ = -1;
    std::int64_t skip_ = 0;
    std::int64_t lead_ = 0;
    std::int64_t limit_ = 0;
    std::int64_t queued_ = 0;
    std::int64_t encoded_ = 0;
    bool finished_ = false;
    bool decoderFlushed_ = false;
};

// Draws and converts the plan's frames on two threads of their own (each
// with its own renderer, taking every other frame) into a few reusable
// frames; take() hands them out in order. A drawer starts frame n only when
// fewer than kDepth frames would then be out, so the pool always suffices.
// Every wait checks for the other side's failure, for cancel and for stop,
// and the destructor stops and joins the drawers on every path.
class FramePipeline {
public:
    FramePipeline(const VideoPlan& plan, const std::atomic<bool>* cancel, VideoWriterJob::FrameSource source)
        : cancel_(cancel), source_(std::move(source))
    {
        fps_ = plan.fps;
        start_ = plan.start;
        count_ = plan.frameCount;
        for (int i = 0; i < kDepth; ++i) {
            pool_[i].f->format = AV_PIX_FMT_YUV420P;
            pool_[i].f->width = plan.width;
            pool_[i].f->height = plan.height;
            checkAv(av_frame_get_buffer(pool_[i].f, 0), "out of memory");
            free_.push_back(pool_[i].f);
        }
        for (int k = 0; k < kDrawers; ++k) {
            auto drawer = std::make_unique<Drawer>(plan);
            drawer->canvas = QImage(plan.width, plan.height, QImage::Format_RGB32);
            drawer->canvas.setDotsPerMeterX(renderfonts::kDotsPerMeter);
            drawer->canvas.setDotsPerMeterY(renderfonts::kDotsPerMeter);
            if (drawer->canvas.isNull())
                fail("out of memory");
            drawer->scaler.s = sws_getContext(plan.width, plan.height, AV_PIX_FMT_BGRA, plan.width, plan.height,
                                              AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
            if (!drawer->scaler.s)
                fail("the frames couldn't be converted");
            drawers_.push_back(std::move(drawer));
        }
        for (int k = 0; k < kDrawers; ++k)
            threads_.emplace_back([this, k] { draw(k); });
    }
    ~FramePipeline()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (auto& thread : threads_)
            thread.join();
    }

    AVFrame* take()
    {
        std::unique_lock lock(mutex_);
        while (true) {
            if (cancelled())
                throw VideoExportError::cancelled();
            if (!error_.empty())
                fail(error_);
            if (ready_.count(next_))
                break;
            changed_.wait_for(lock, std::chrono::milliseconds(50));
        }
        AVFrame* frame = ready_[next_];
        ready_.erase(next_);
        ++next_;
        return frame;
    }
    // Whether any frame showed a recorded picture (else the video is black).
    bool sawPicture() const { return sawPicture_; }
    // The encoder has copied the frame: it may be drawn into again.
    void recycle(AVFrame* frame)
    {
        {
            std::lock_guard lock(mutex_);
            free_.push_back(frame);
            ++recycled_;
        }
        changed_.notify_all();
    }

private:
    static constexpr int kDepth = 4;
    static constexpr int kDrawers = 2;
    struct Drawer {
        explicit Drawer(const VideoPlan& plan) : renderer(plan) {}
        VideoFrameRenderer renderer;
        QImage canvas;
        Scaler scaler;
    };
    bool cancelled() const { return cancel_ && cancel_->load(); }

    void draw(int k)
    {
        Drawer& drawer = *drawers_[std::size_t(k)];
        try {
            for (std::int64_t n = k; n < count_; n += kDrawers) {
                AVFrame* frame = nullptr;
                {
                    std::unique_lock lock(mutex_);
                    while (true) {
                        if (stop_ || cancelled() || !error_.empty())
                            return;
                        if (n < recycled_ + kDepth && !free_.empty())
                            break;
                        changed_.wait_for(lock, std::chrono::milliseconds(50));
                    }
                    frame = free_.front();
                    free_.pop_front();
                }
                if (source_) {
                    source_(n, drawer.canvas);
                    sawPicture_ = true;
                } else {
                    QPainter painter(&drawer.canvas);
                    drawer.renderer.draw(painter, double(n) / fps_ + start_);
                    if (drawer.renderer.hasPicture())
                        sawPicture_ = true;
                }
                if (av_frame_make_writable(frame) < 0)
                    throw std::runtime_error("out of memory");
                const std::uint8_t* src[1] = {drawer.canvas.constBits()};
                const int stride[1] = {int(drawer.canvas.bytesPerLine())};
                sws_scale(drawer.scaler.s, src, stride, 0, drawer.canvas.height(), frame->data, frame->linesize);
                frame->pts = n;
                {
                    std::lock_guard lock(mutex_);
                    ready_[n] = frame;
                }
                changed_.notify_all();
            }
        } catch (const std::exception& e) {
            std::lock_guard lock(mutex_);
            error_ = std::string("a frame couldn't be drawn (") + e.what() + ")";
            changed_.notify_all();
        }
    }

    const std::atomic<bool>* cancel_;
    VideoWriterJob::FrameSource source_;
    int fps_ = 15;
    double start_ = 0;
    std::int64_t count_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    Frame pool_[kDepth];
    std::deque<AVFrame*> free_;
    std::map<std::int64_t, AVFrame*> ready_;
    std::int64_t next_ = 0;
    std::int64_t recycled_ = 0;
    std::atomic<bool> sawPicture_{false};
    bool stop_ = false;
    std::string error_;
    std::vector<std::unique_ptr<Drawer>> drawers_;
    std::vector<std::thread> threads_;
};

} // namespace

VideoWriterJob::VideoWriterJob(VideoPlan plan, std::filesystem::path output, VideoExportOptions::Size size,
                               std::optional<std::filesystem::path> audio, double audioOffset,
                               std::function<void(double)> progress, const std::atomic<bool>* cancel)
    : plan_(std::move(plan)), output_(std::move(output)), size_(size), audio_(std::move(audio)),
      audioOffset_(audioOffset), progress_(std::move(progress)), cancel_(cancel)
{
}

void VideoWriterJob::run()
{
    framesWritten_ = 0;
    renderfonts::ensureLoaded();
    av_log_set_level(AV_LOG_ERROR);
    FormatOut out;
    checkAv(avformat_alloc_output_context2(&out.ctx, nullptr, "mp4", output_.c_str()), "couldn't start");
    if (!out.ctx)
        fail("couldn't start");

    const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
    if (!x264)
        fail("no H.264 encoder");
    Codec video;
    video.ctx = avcodec_alloc_context3(x264);
    if (!video.ctx)
        fail("no video track");
    video.ctx->width = plan_.width;
    video.ctx->height = plan_.height;
    video.ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    video.ctx->time_base = AVRational{1, plan_.fps};
    video.ctx->framerate = AVRational{plan_.fps, 1};
    video.ctx->bit_rate = VideoExportOptions::bitRate(size_);
    video.ctx->gop_size = plan_.fps * 4;
    video.ctx->thread_count = 0; // as many encoder threads as x264 finds useful
    video.ctx->color_range = AVCOL_RANGE_MPEG;
    if (out.ctx->oformat->flags & AVFMT_GLOBALHEADER)
        video.ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(video.ctx->priv_data, "profile", "high", 0);
    av_opt_set(video.ctx->priv_data, "preset", kPreset, 0);
    checkAv(avcodec_open2(video.ctx, x264, nullptr), "the H.264 encoder couldn't start");
    AVStream* videoStream = avformat_new_stream(out.ctx, nullptr);
    if (!videoStream)
        fail("no video track");
    videoStream->time_base = video.ctx->time_base;
    checkAv(avcodec_parameters_from_context(videoStream->codecpar, video.ctx), "no video track");

    const double length = double(plan_.frameCount) / plan_.fps;
    std::unique_ptr<NarrationTrack> narration;
    hasNarration_ = false;
    if (audio_) {
        // A narration that can't be opened, has no sound or isn't taken by
        // the writer is no failure: the video is written without sound.
        try {
            narration = std::make_unique<NarrationTrack>(*audio_, out.ctx, audioOffset_, length);
        } catch (const VideoExportError&) {
            narration.reset();
        }
    }

    if (!(out.ctx->oformat->flags & AVFMT_NOFILE)) {
        checkAv(avio_open(&out.ctx->pb, output_.c_str(), AVIO_FLAG_WRITE), "the file couldn't be created");
        out.opened = true;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    const int header = avformat_write_header(out.ctx, &options);
    av_dict_free(&options);
    checkAv(header, "couldn't start");

    Packet packet;
    std::int64_t packets = 0;
    auto drainVideo = [&] {
        while (true) {
            const int r = avcodec_receive_packet(video.ctx, packet.p);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return;
            checkAv(r, "a frame couldn't be encoded");
            av_packet_rescale_ts(packet.p, video.ctx->time_base, videoStream->time_base);
            packet.p->stream_index = videoStream->index;
            checkAv(av_interleaved_write_frame(out.ctx, packet.p), "the file couldn't be written");
            ++packets;
        }
    };

    // Frames are drawn on a second thread while this one converts and
    // encodes, through a small bounded queue. Both sides check for the
    // other's failure and for cancel before every wait, so neither can hang.
    FramePipeline pipeline(plan_, cancel_, frameSource_);
    for (std::int64_t n = 0; n < plan_.frameCount; ++n) {
        AVFrame* frame = pipeline.take();
        const int sent = avcodec_send_frame(video.ctx, frame);
        pipeline.recycle(frame);
        checkAv(sent, "a frame couldn't be encoded");
        drainVideo();
        framesWritten_ = n + 1;
        if (narration)
            narration->feed(double(n + 1) / plan_.fps, out.ctx);
        if ((n + 1) % plan_.fps == 0 && progress_)
            progress_(double(n + 1) / double(plan_.frameCount) * 0.98);
    }
    if (cancel_ && cancel_->load())
        throw VideoExportError::cancelled();
    // Some unreadable pictures are bridged by the last readable one; none
    // at all would be a black video, which is no walkthrough.
    if (!pipeline.sawPicture())
        fail("none of the recording's screen pictures could be read");
    checkAv(avcodec_send_frame(video.ctx, nullptr), "a frame couldn't be encoded");
    drainVideo();
    if (narration)
        narration->finish(out.ctx);
    if (packets != plan_.frameCount)
        fail("only " + std::to_string(packets) + " of " + std::to_string(plan_.frameCount) +
             " frames were written");
    hasNarration_ = narration && narration->samplesEncoded() > 0;
    checkAv(av_write_trailer(out.ctx), "the file couldn't be finished");
    if (out.opened) {
        const int closed = avio_closep(&out.ctx->pb);
        out.opened = false;
        checkAv(closed, "the file couldn't be finished");
    }
    if (progress_)
        progress_(1.0);
}

} // namespace quorva
