#include "support/Xdotool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QThread>

#include <algorithm>

namespace quorva::test {

namespace {

std::optional<int> wholeNumber(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

bool needsPointer(const QStringList& arguments)
{
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == "mousemove" && arguments[i + 1] == "--sync")
            return true;
    return false;
}

// A search that waits until a window matches.
bool waitsForAWindow(const QStringList& arguments)
{
    return !arguments.isEmpty() && arguments.first() == "search" && arguments.contains("--sync");
}

// Runs xdotool as given, without looking at its arguments.
bool runAsGiven(const QStringList& arguments, QString* output, const XdotoolOptions& options)
{
    QProcess process;
    if (options.environment)
        process.setProcessEnvironment(*options.environment);
    process.start("xdotool", arguments);
    if (!process.waitForStarted(options.deadlineMs))
        return false;
    QElapsedTimer timer;
    timer.start();
    // As QTest::qWait does: events, then objects whose deletion was asked for.
    while (!process.waitForFinished(10)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (timer.elapsed() > options.deadlineMs) {
            process.kill();
            process.waitForFinished(5000);
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

QStringList xdotoolArgumentsWithoutIdleSync(const QStringList& arguments, std::optional<QPoint> pointer)
{
    QStringList out;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        if (!word.startsWith("mousemove")) {
            out << word;
            continue;
        }
        const bool sync = word == "mousemove" && i + 1 < arguments.size() && arguments[i + 1] == "--sync";
        const qsizetype first = i + (sync ? 2 : 1);
        const auto x = word == "mousemove" && first + 1 < arguments.size() ? wholeNumber(arguments[first]) : std::nullopt;
        const auto y = x ? wholeNumber(arguments[first + 1]) : std::nullopt;
        if (!x || !y) {
            // Relative, onto a window, polar: where it ends is not known here.
            pointer.reset();
            out << word;
            continue;
        }
        const QPoint target(*x, *y);
        out << word;
        if (sync && pointer != target)
            out << "--sync";
        out << arguments[first] << arguments[first + 1];
        i = first + 1;
        pointer = target;
    }
    return out;
}

std::optional<QPoint> xdotoolPointer(const XdotoolOptions& options)
{
    QString shell;
    if (!runAsGiven({"getmouselocation", "--shell"}, &shell, options))
        return std::nullopt;
    std::optional<int> x, y;
    for (const auto& line : shell.split('\n')) {
        if (line.startsWith("X="))
            x = wholeNumber(line.mid(2));
        else if (line.startsWith("Y="))
            y = wholeNumber(line.mid(2));
    }
    if (!x || !y)
        return std::nullopt;
    return QPoint(*x, *y);
}

bool runXdotoolServingEvents(const QStringList& arguments, QString* output, const XdotoolOptions& options)
{
    if (needsPointer(arguments))
        return runAsGiven(xdotoolArgumentsWithoutIdleSync(arguments, xdotoolPointer(options)), output, options);
    if (!waitsForAWindow(arguments))
        return runAsGiven(arguments, output, options);
    // `search --sync` gives up at once, with nothing found, when a window
    // goes away while it walks the window tree (another program's window
    // closing): it is asked again until it finds one or the time is up.
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        XdotoolOptions rest = options;
        rest.deadlineMs = std::max(1, options.deadlineMs - int(timer.elapsed()));
        QString found;
        const bool ok = runAsGiven(arguments, &found, rest);
        if ((ok && !found.trimmed().isEmpty()) || timer.elapsed() >= options.deadlineMs) {
            if (output)
                *output = found;
            return ok && !found.trimmed().isEmpty();
        }
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() < 100) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
    }
}

} // namespace quorva::test
