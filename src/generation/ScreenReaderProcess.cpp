#include "generation/ScreenReaderProcess.h"

#include "model/Logger.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quorva {

namespace fs = std::filesystem;

namespace {

// A message is its length (4 bytes) and then its bytes; none is larger.
constexpr std::uint32_t kMostMessageBytes = 64u << 20;
// Lines sent before that the reading process refers to instead of sending again, at most.
constexpr std::size_t kMostLinesRemembered = 200000;

enum class Answer : std::uint8_t { unread = 0, alike = 1, read = 2 };
enum class LineTag : std::uint8_t { fresh = 0, sentBefore = 1 };

class Writer {
public:
    template <typename T> void put(T value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void putBytes(const void* data, std::size_t size)
    {
        put(static_cast<std::uint32_t>(size));
        bytes_.append(static_cast<const char*>(data), size);
    }
    void putString(const std::string& text) { putBytes(text.data(), text.size()); }
    void putBox(const QRectF& box)
    {
        put(box.x());
        put(box.y());
        put(box.width());
        put(box.height());
    }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// Reads a message; any read past its end makes it bad.
class Reader {
public:
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}
    template <typename T> T get()
    {
        T value{};
        if (at_ + sizeof value > bytes_.size()) {
            bad_ = true;
            return value;
        }
        std::memcpy(&value, bytes_.data() + at_, sizeof value);
        at_ += sizeof value;
        return value;
    }
    std::string getString()
    {
        const auto size = get<std::uint32_t>();
        if (bad_ || at_ + size > bytes_.size()) {
            bad_ = true;
            return {};
        }
        std::string out = bytes_.substr(at_, size);
        at_ += size;
        return out;
    }
    QRectF getBox()
    {
        const double x = get<double>();
        const double y = get<double>();
        const double w = get<double>();
        const double h = get<double>();
        return QRectF(x, y, w, h);
    }
    bool bad() const { return bad_; }
    bool done() const { return !bad_ && at_ == bytes_.size(); }
    void spoil() { bad_ = true; }

private:
    const std::string& bytes_;
    std::size_t at_ = 0;
    bool bad_ = false;
};

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool readAll(int fd, char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool sendMessage(int fd, const std::string& bytes)
{
    const auto size = static_cast<std::uint32_t>(bytes.size());
    return writeAll(fd, reinterpret_cast<const char*>(&size), sizeof size) && writeAll(fd, bytes.data(), bytes.size());
}

std::optional<std::string> receiveMessage(int fd)
{
    std::uint32_t size = 0;
    if (!readAll(fd, reinterpret_cast<char*>(&size), sizeof size) || size > kMostMessageBytes)
        return std::nullopt;
    std::string bytes(size, '\0');
    if (!readAll(fd, bytes.data(), size))
        return std::nullopt;
    return bytes;
}

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

const Logger& readerProcessLog()
{
    static const Logger logger("Generation");
    return logger;
}

// The reading process's side: the lines it sent, so that a line a later
// frame shares is sent as where it went before.
class LinesSent {
public:
    struct Place {
        std::int64_t frame = 0;
        std::uint32_t line = 0;
    };
    std::optional<Place> find(const FrameText::Line& line) const
    {
        const auto it = places_.find(line.get());
        if (it == places_.end() || it->second.line.lock() != line)
            return std::nullopt;
        return it->second.place;
    }
    void remember(const FrameText::Line& line, Place place)
    {
        if (places_.size() >= kMostLinesRemembered)
            std::erase_if(places_, [](const auto& entry) { return entry.second.line.expired(); });
        if (places_.size() < kMostLinesRemembered)
            places_[line.get()] = {line, place};
    }

private:
    struct Entry {
        std::weak_ptr<const RecognizedLine> line;
        Place place;
    };
    std::map<const RecognizedLine*, Entry> places_;
};

void putText(Writer& out, std::int64_t frame, const FrameText& text, LinesSent& sent)
{
    out.put(static_cast<std::int32_t>(text.width));
    out.put(static_cast<std::int32_t>(text.height));
    out.put(static_cast<std::uint8_t>(text.turnedOver));
    out.put(static_cast<std::uint32_t>(text.lines.size()));
    for (std::uint32_t i = 0; i < text.lines.size(); ++i) {
        const auto& line = text.lines[i];
        if (const auto place = sent.find(line)) {
            out.put(LineTag::sentBefore);
            out.put(place->frame);
            out.put(place->line);
            continue;
        }
        out.put(LineTag::fresh);
        out.putString(line->text);
        out.putBox(line->box);
        out.put(static_cast<std::uint32_t>(line->glyphs.size()));
        for (const auto& glyph : line->glyphs) {
            out.put(static_cast<std::uint64_t>(glyph.begin));
            out.put(static_cast<std::uint64_t>(glyph.end));
            out.putBox(glyph.box);
        }
        sent.remember(line, {frame, i});
    }
}

std::optional<FrameText> getText(Reader& in, const std::map<std::int64_t, std::shared_ptr<const FrameText>>& received)
{
    FrameText text;
    text.width = in.get<std::int32_t>();
    text.height = in.get<std::int32_t>();
    text.turnedOver = in.get<std::uint8_t>() != 0;
    const auto count = in.get<std::uint32_t>();
    for (std::uint32_t i = 0; i < count && !in.bad(); ++i) {
        const auto tag = in.get<LineTag>();
        if (tag == LineTag::sentBefore) {
            const auto frame = in.get<std::int64_t>();
            const auto index = in.get<std::uint32_t>();
            const auto it = received.find(frame);
            if (it == received.end() || index >= it->second->lines.size()) {
                in.spoil();
                break;
            }
            text.lines.push_back(it->second->lines[index]);
            continue;
        }
        if (tag != LineTag::fresh) {
            in.spoil();
            break;
        }
        RecognizedLine line;
        line.text = in.getString();
        line.box = in.getBox();
        const auto glyphs = in.get<std::uint32_t>();
        for (std::uint32_t g = 0; g < glyphs && !in.bad(); ++g) {
            RecognizedLine::Glyph glyph;
            glyph.begin = static_cast<std::size_t>(in.get<std::uint64_t>());
            glyph.end = static_cast<std::size_t>(in.get<std::uint64_t>());
            glyph.box = in.getBox();
            if (glyph.begin > glyph.end || glyph.end > line.text.size())
                in.spoil();
            line.glyphs.push_back(glyph);
        }
        text.lines.push_back(std::make_shared<const RecognizedLine>(std::move(line)));
    }
    if (in.bad())
        return std::nullopt;
    return text;
}

} // namespace

ScreenReaderProcess::ScreenReaderProcess(pid_t pid, int socket) : pid_(pid), socket_(socket) {}

std::unique_ptr<ScreenReaderProcess> ScreenReaderProcess::start(const std::vector<std::string>& command,
                                                                const Options& options, std::string* error)
{
    auto fail = [&](const std::string& why) -> std::unique_ptr<ScreenReaderProcess> {
        if (error)
            *error = why;
        return nullptr;
    };
    if (command.empty())
        return fail("no program to read with");
    int sockets[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return fail(std::string("no socket: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's end goes to its own number there; a copy onto the same
    // number would keep it closed on exec.
    if (sockets[1] == kScreenReaderDescriptor)
        ::fcntl(sockets[1], F_SETFD, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, sockets[1], kScreenReaderDescriptor);
    std::vector<char*> argv;
    for (const auto& part : command)
        argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(sockets[1]);
    if (spawned != 0) {
        ::close(sockets[0]);
        return fail(command.front() + ": " + std::strerror(spawned));
    }
    std::unique_ptr<ScreenReaderProcess> process(new ScreenReaderProcess(pid, sockets[0]));
    Writer hello;
    hello.putString(options.folder.string());
    hello.put(static_cast<std::int32_t>(options.fingerprintWidth));
    hello.put(static_cast<std::int32_t>(options.fingerprintHeight));
    hello.put(static_cast<std::uint32_t>(options.picturesKept));
    hello.put(static_cast<std::uint8_t>(options.lowPriority));
    if (!sendMessage(process->socket_, hello.bytes()))
        return fail("the reading process ended as it started");
    return process;
}

ScreenReaderProcess::~ScreenReaderProcess()
{
    kill();
    pid_t pid = 0;
    {
        std::lock_guard lock(mutex_);
        pid = std::exchange(pid_, 0);
    }
    ::close(socket_);
    // Killed, it ends as soon as it gets the processor; this waits only for
    // that, on the reading's own thread.
    if (pid > 0)
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
}

void ScreenReaderProcess::kill()
{
    std::lock_guard lock(mutex_);
    if (pid_ > 0)
        ::kill(pid_, SIGKILL);
    // Whatever the process had yet to say is not waited for.
    ::shutdown(socket_, SHUT_RDWR);
}

pid_t ScreenReaderProcess::processID() const
{
    std::lock_guard lock(mutex_);
    return pid_;
}

std::optional<ScreenReaderProcess::Reply> ScreenReaderProcess::read(const FrameRecord& frame,
                                                                    const std::vector<std::uint8_t>& fingerprint)
{
    Writer ask;
    ask.put(frame.index);
    ask.put(frame.time);
    ask.putString(frame.file);
    ask.putBytes(fingerprint.data(), fingerprint.size());
    if (!sendMessage(socket_, ask.bytes()))
        return std::nullopt;
    const auto answer = receiveMessage(socket_);
    if (!answer)
        return std::nullopt;
    Reader in(*answer);
    Reply reply;
    if (in.get<std::int64_t>() != frame.index)
        return std::nullopt;
    reply.cpuSeconds = in.get<double>();
    const auto kind = in.get<Answer>();
    if (kind == Answer::alike) {
        const auto it = received_.find(in.get<std::int64_t>());
        if (it == received_.end())
            return std::nullopt;
        reply.read = ScreenTextReader::Read{it->second, true, it->first, {}};
    } else if (kind == Answer::read) {
        FrameReadCost cost;
        cost.regions = in.get<std::int32_t>();
        cost.regionsAlike = in.get<std::int32_t>();
        cost.pixels = in.get<std::int64_t>();
        cost.whole = in.get<std::uint8_t>() != 0;
        cost.moved = in.get<std::uint8_t>() != 0;
        auto text = getText(in, received_);
        if (!text)
            return std::nullopt;
        auto shared = std::make_shared<const FrameText>(std::move(*text));
        received_[frame.index] = shared;
        reply.read = ScreenTextReader::Read{std::move(shared), false, -1, cost};
    } else if (kind != Answer::unread) {
        return std::nullopt;
    }
    if (!in.done())
        return std::nullopt;
    return reply;
}

int runScreenReader(int descriptor)
{
    // Ends with the thread that started it (the reading's own), whatever
    // becomes of that thread's process.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::signal(SIGPIPE, SIG_DFL);
    const auto hello = receiveMessage(descriptor);
    if (!hello)
        return 1;
    Reader greeting(*hello);
    const fs::path folder = greeting.getString();
    const auto fingerprintWidth = greeting.get<std::int32_t>();
    const auto fingerprintHeight = greeting.get<std::int32_t>();
    const auto picturesKept = greeting.get<std::uint32_t>();
    const bool lowPriority = greeting.get<std::uint8_t>() != 0;
    if (!greeting.done())
        return 1;
    if (lowPriority) {
        // This process runs only when nothing else wants the processor.
        ::setpriority(PRIO_PROCESS, 0, 19);
        sched_param none{};
        ::sched_setscheduler(0, SCHED_IDLE, &none);
    }
    auto recognizer = TextRecognizer::create();
    if (!recognizer) {
        readerProcessLog().error("Screens are not read while recording: the text recogniser could not be loaded");
        return 1;
    }
    ScreenTextReader reader(folder, fingerprintWidth, fingerprintHeight, picturesKept);
    LinesSent sent;
    for (;;) {
        const auto asked = receiveMessage(descriptor);
        if (!asked)
            return 0; // the parent is done
        Reader in(*asked);
        FrameRecord frame;
        frame.index = in.get<std::int64_t>();
        frame.time = in.get<double>();
        frame.file = in.getString();
        const std::string print = in.getString();
        if (!in.done())
            return 1;
        const std::vector<std::uint8_t> fingerprint(print.begin(), print.end());
        std::optional<ScreenTextReader::Read> read;
        try {
            read = reader.read(frame, fingerprint, *recognizer);
        } catch (const std::exception& error) {
            readerProcessLog().error("Frame {} could not be read while recording: {}", frame.index, error.what());
        }
        Writer out;
        out.put(frame.index);
        out.put(processCpuSeconds());
        if (!read) {
            out.put(Answer::unread);
        } else if (read->alike) {
            out.put(Answer::alike);
            out.put(read->sameAs); // the frame it was sent for
        } else {
            out.put(Answer::read);
            out.put(static_cast<std::int32_t>(read->cost.regions));
            out.put(static_cast<std::int32_t>(read->cost.regionsAlike));
            out.put(read->cost.pixels);
            out.put(static_cast<std::uint8_t>(read->cost.whole));
            out.put(static_cast<std::uint8_t>(read->cost.moved));
            putText(out, frame.index, *read->text, sent);
        }
        if (!sendMessage(descriptor, out.bytes()))
            return 0;
    }
}

std::vector<std::string> thisProgramAsScreenReader()
{
    // This very program, even when its file was replaced since it started.
    return {"/proc/self/exe", kReadScreensArgument};
}

} // namespace quorva
