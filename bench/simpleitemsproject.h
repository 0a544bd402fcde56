#pragma once

#include <QByteArray>

// A project file as the program writes it, of `count` items of one segment each, each item
// placed once, laid out over the work area. Shared by the benches that open or read it.
inline QByteArray simpleItemsProject(int count)
{
    QByteArray symbols;
    QByteArray uses;
    symbols.reserve(qsizetype(count) * 260);
    uses.reserve(qsizetype(count) * 90);
    for (int i = 0; i < count; ++i) {
        const QByteArray id = "s" + QByteArray::number(i);
        symbols += "<symbol laserPower=\"30\" hatch=\"horizontal(0.10)\" blower=\"High\" "
                   "times=\"1\" id=\""
                   + id
                   + "\" rasterDpi=\"254\" headSpeed=\"6000\" enable=\"1\" "
                     "imagedata-type=\"vectorStroke\" name=\"line\"><g><path fill=\"none\" "
                     "d=\"M0,0L"
                   + QByteArray::number(1 + i % 7) + "," + QByteArray::number(i % 5)
                   + "\" stroke=\"#000000\"/></g></symbol>\n";
        uses += "<use xlink:href=\"#" + id + "\" transform=\"matrix(1,0,0,1,"
                + QByteArray::number(i % 290) + "," + QByteArray::number(i / 290 % 220)
                + ")\" rotatedAngle=\"0\"/>\n";
    }
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<project name=\"items\" created=\"2020/01/02 03:04:05\" version=\"2.0\">\n"
           " <svg version=\"1.2\" xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n<defs>\n"
           + symbols + "</defs>\n" + uses + " </svg>\n</project>\n";
}
