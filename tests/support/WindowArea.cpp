#include "support/WindowArea.h"

#include <QProcess>
#include <QStringList>

namespace quorva::test {

std::optional<QRect> windowArea(const QString& window)
{
    QProcess info;
    info.start("xwininfo", {"-id", window});
    if (!info.waitForFinished(10000) || info.exitStatus() != QProcess::NormalExit || info.exitCode() != 0)
        return std::nullopt;
    int x = 0, y = 0, width = 0, height = 0;
    int found = 0;
    for (const QString& line : QString::fromLocal8Bit(info.readAllStandardOutput()).split('\n')) {
        const QString field = line.section(':', 0, 0).trimmed();
        bool number = false;
        const int value = line.section(':', 1).trimmed().toInt(&number);
        if (!number)
            continue;
        if (field == "Absolute upper-left X")
            x = value, ++found;
        else if (field == "Absolute upper-left Y")
            y = value, ++found;
        else if (field == "Width")
            width = value, ++found;
        else if (field == "Height")
            height = value, ++found;
    }
    if (found != 4)
        return std::nullopt;
    return QRect(x, y, width, height);
}

} // namespace quorva::test
