#pragma once

#include <QMetaType>
#include <QVariant>
#include <QVector3D>

// QVector3D is a Qt Gui type: the meta-type system can construct it (as QTest does for a
// data column) only once the Gui library is loaded and has registered its types. A test that
// calls no function of that library loses it at link time in an optimised build and fails
// with "Trying to construct an instance of an invalid type". Converting a value through the
// library's own QVariant operator keeps it linked; call this from initTestCase.
inline bool guiTypesRegistered()
{
    const QVariant converted = QVector3D(1, 2, 3);
    return QMetaType(QMetaType::QVector3D).isValid()
           && converted.value<QVector3D>() == QVector3D(1, 2, 3);
}
