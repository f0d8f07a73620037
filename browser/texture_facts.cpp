#include "texture_facts.h"

#include <exception>

#include "browser_text.h"
#include "include_utpackage_utx.h"
#include "qt_text.h"

QStringList textureFacts(pkg::TPackageUTX &package, int local) {
    QStringList facts{corvane::screenText(package.Texture_Caption(local)), QStringLiteral("Package: ") + PathText(package.FileName)};
    pkg::TTextureInfoUT info;
    bool known = false;
    try {
        known = package.Texture_Info(local, info);
    } catch (const std::exception &) {
        known = false;
    }
    if (!known) {
        facts << QStringLiteral("Cannot decode: its data does not read");
        return facts;
    }
    facts << QStringLiteral("Size: %1 \u00d7 %2").arg(info.Width).arg(info.Height);
    QString format = QStringLiteral("Format: ") + corvane::screenText(info.FormatName);
    if (info.Masked) format += QStringLiteral(" (masked)");
    if (info.FromCompressedMips) format += QStringLiteral(" (compressed copy)");
    facts << format << QStringLiteral("Mip levels: %1").arg(info.MipCount);
    if (!info.Decodable) facts << QStringLiteral("Cannot decode: format unknown or data short");
    return facts;
}

QString factsToolTip(QStringList facts) {
    if (facts.isEmpty()) return QString();
    for (QString &fact : facts) fact = fact.toHtmlEscaped();
    facts.front() = QStringLiteral("<b>") + facts.front() + QStringLiteral("</b>");
    return QStringLiteral("<p style='white-space:pre'>") + facts.join(QStringLiteral("<br>")) + QStringLiteral("</p>");
}

TThumbnail thumbnailOf(pkg::TPackageUTX &package, int local, int gridIndex, bool selected, pkg::TBitmap &bitmap) {
    TThumbnail thumbnail;
    thumbnail.Index = gridIndex;
    thumbnail.PackageName = PathText(package.FileName);
    thumbnail.Selected = selected;
    thumbnail.Caption = corvane::screenText(package.Texture_Caption(local));
    try {
        if (package.Texture_Decode(local, bitmap)) thumbnail.Picture = imageOfBitmap(bitmap);
    } catch (const std::exception &) {
        thumbnail.Picture = QImage(); // painted with the "cannot decode" mark
    }
    return thumbnail;
}
