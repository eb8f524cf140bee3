#include "Utility/PingYinHandler.h"

#include "Utility/pingyin.h"

#include <unicode/translit.h>
#include <unicode/uscript.h>

#include <QList>
#include <QMutex>

#include <memory>

QString PingYinHandler::getPinYin(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (QChar unit : text) {
        const auto letter = static_cast<unsigned char>(pinyinFirstLetter(unit.unicode()));
        result.append(letter == 0 || letter > 127 ? QChar(QChar::ReplacementCharacter) : QChar(letter));
    }
    return result;
}

namespace {

// Toneless lower-case pinyin of one Han character, "ü" written as "v".
QString syllableOf(const icu::Transliterator& hanLatin, char32_t character) {
    icu::UnicodeString latin(static_cast<UChar32>(character));
    hanLatin.transliterate(latin);
    const QString decomposed = QString(reinterpret_cast<const QChar*>(latin.getBuffer()), latin.length())
                                   .normalized(QString::NormalizationForm_D);
    QString syllable;
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        const QChar c = decomposed.at(i);
        if (c.category() == QChar::Mark_NonSpacing) {
            continue;
        }
        const bool umlaut = i + 1 < decomposed.size() && decomposed.at(i + 1) == QChar(0x0308);
        syllable.append(umlaut && c.toLower() == u'u' ? QChar(u'v') : c.toLower());
    }
    return syllable;
}

} // namespace

QString PingYinHandler::getAllPinYin(const QString& text) {
    // Building the transliterator reads its rule data; it is made once and
    // shared, and a lock keeps its use to one thread at a time.
    static QMutex mutex;
    static std::unique_ptr<icu::Transliterator> hanLatin;
    QMutexLocker lock(&mutex);
    if (!hanLatin) {
        UErrorCode status = U_ZERO_ERROR;
        hanLatin.reset(icu::Transliterator::createInstance("Han-Latin", UTRANS_FORWARD, status));
        if (U_FAILURE(status)) {
            // Without the transliteration data there is no pinyin to give.
            hanLatin.reset();
            return text;
        }
    }
    QString result;
    for (const char32_t character : text.toUcs4()) {
        UErrorCode status = U_ZERO_ERROR;
        if (uscript_getScript(static_cast<UChar32>(character), &status) == USCRIPT_HAN) {
            result += syllableOf(*hanLatin, character);
        } else {
            result += QString::fromUcs4(&character, 1);
        }
    }
    return result;
}
