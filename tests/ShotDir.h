// Pictures for people to look at, written only when KORB_SHOT_DIR names a folder: a test run
// writes nothing into shared folders, so parallel runs cannot collide. No check depends on them.
#pragma once

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QString>

namespace korb::test {

inline void saveShot(const QImage& image, const QString& name) {
    const QString dir = qEnvironmentVariable("KORB_SHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    image.save(QDir(dir).filePath(name));
}

inline void saveShot(const QPixmap& picture, const QString& name) { saveShot(picture.toImage(), name); }

}  // namespace korb::test
