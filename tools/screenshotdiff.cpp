// Compares two folders of window pictures pixel by pixel, so that a change meant to keep the look
// (a form moved into a Designer file, a window split into classes) can be checked picture by
// picture. For every picture that differs it writes a third picture with the differing pixels in
// red over a faded copy of the old one, and prints how many pixels differ and their bounding box.
//
//     screenshot-diff <before-folder> <after-folder> [<diff-folder>]
//
// Exit status: 0 when every picture matches, 1 when some differ or are missing, 2 on bad use.

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QRect>
#include <QTextStream>

namespace {

struct Difference
{
    qint64 pixels = 0;
    QRect box;
};

Difference compare(const QImage &before, const QImage &after, QImage *marked)
{
    Difference result;
    const QImage a = before.convertToFormat(QImage::Format_ARGB32);
    const QImage b = after.convertToFormat(QImage::Format_ARGB32);
    *marked = a.copy();
    for (int y = 0; y < a.height(); ++y) {
        const auto *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rowB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        auto *out = reinterpret_cast<QRgb *>(marked->scanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (rowA[x] != rowB[x]) {
                ++result.pixels;
                result.box |= QRect(x, y, 1, 1);
                out[x] = qRgb(255, 0, 0);
            } else {
                const int g = 128 + qGray(rowA[x]) / 2;
                out[x] = qRgb(g, g, g);
            }
        }
    }
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        out << "usage: screenshot-diff <before-folder> <after-folder> [<diff-folder>]\n";
        return 2;
    }
    const QDir before(args.at(1));
    const QDir after(args.at(2));
    const QString diffFolder = args.size() > 3 ? args.at(3) : QString();
    if (!diffFolder.isEmpty())
        QDir().mkpath(diffFolder);

    QStringList names = before.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    for (const QString &name : after.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name))
        if (!names.contains(name))
            names.append(name);
    names.sort();

    int differing = 0;
    for (const QString &name : std::as_const(names)) {
        const QImage a(before.filePath(name));
        const QImage b(after.filePath(name));
        if (a.isNull() || b.isNull()) {
            out << name << ": only " << (a.isNull() ? "after" : "before") << "\n";
            ++differing;
            continue;
        }
        if (a.size() != b.size()) {
            out << name << ": size " << a.width() << "x" << a.height() << " -> " << b.width() << "x"
                << b.height() << "\n";
            ++differing;
            continue;
        }
        QImage marked;
        const Difference d = compare(a, b, &marked);
        if (d.pixels == 0)
            continue;
        ++differing;
        out << name << ": " << d.pixels << " pixels differ in " << d.box.width() << "x"
            << d.box.height() << "+" << d.box.x() << "+" << d.box.y() << "\n";
        if (!diffFolder.isEmpty())
            marked.save(QDir(diffFolder).filePath(name));
    }
    out << names.size() - differing << " of " << names.size() << " pictures match\n";
    return differing == 0 ? 0 : 1;
}
