#include "Utility/FaceHelper.h"

#include "Utility/EmotionTextAttachment.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <iterator>

namespace {

const QString codePrefix = QStringLiteral("#E-");

// Names of the normal faces 1 to 72; faces 73 to 92 are named after their image.
const char16_t* const normalNames[] = {
    u"爱心", u"安慰", u"鄙视", u"大哭", u"得意", u"蛋糕", u"飞吻", u"愤怒", u"鼓掌", u"鬼脸", u"害羞",
    u"流汗", u"黑线", u"傲慢", u"奸笑", u"惊讶", u"可怜", u"酷酷", u"礼物", u"憨笑", u"花朵", u"香吻",
    u"色色", u"生病", u"衰样", u"瞌睡", u"叹气", u"偷笑", u"呕吐", u"调皮", u"微笑", u"悲伤", u"握手",
    u"问号", u"阴险", u"拥抱", u"眩晕", u"拜拜", u"很棒", u"抓狂", u"白眼", u"闭嘴", u"大兵", u"灯泡",
    u"电话", u"发呆", u"犯困", u"飞鸟", u"奋斗", u"疯狂", u"尴尬", u"高兴", u"击打", u"饥饿", u"惊恐",
    u"咖啡", u"可爱", u"可乐", u"口罩", u"骷髅", u"流泪", u"米饭", u"柠檬", u"怒火", u"撇嘴", u"胜利",
    u"时间", u"太阳", u"咒骂", u"猪猪", u"足球", u"震惊",
};
constexpr int normalCount = 92;

// Big-face image names: the j series skips 17 to 20 and 37.
struct Series {
    char letter;
    int first;
    int last;
};
constexpr Series bigSeries[] = {{'b', 1, 16}, {'j', 1, 16}, {'j', 21, 36}, {'j', 38, 41}};

QString imageName(char letter, int number) {
    return QString::asprintf("%c%02d", letter, number);
}

// The last path component: the text after its last "/", or the whole text.
QString lastPathComponent(const QString& text) {
    return text.sliced(text.lastIndexOf(u'/') + 1);
}

// Looks a slice of the text up in a set of codes without copying it.
bool containsSlice(const QSet<QString>& codes, const QString& text, qsizetype at, qsizetype length) {
    return codes.contains(QString::fromRawData(text.constData() + at, length));
}

std::optional<EmotionTextAttachment> attachmentFor(const FaceHelper& helper, const QString& code,
                                                   float size) {
    const auto title = helper.getFaceTitle(code);
    if (!title || title->isEmpty()) {
        return std::nullopt;
    }
    EmotionTextAttachment attachment;
    if (size > 0) {
        attachment.setWidth(size);
        attachment.setHeight(size);
        attachment.setFontPointSize(size);
    }
    attachment.setEmotionStr(code);
    attachment.setSizeFont(size);
    attachment.setName(*title + QStringLiteral(".png"));
    return attachment;
}

} // namespace

const FaceHelper& FaceHelper::sharedFaceHelper() {
    static const FaceHelper helper;
    return helper;
}

FaceHelper::FaceHelper() {
    for (int position = 1; position <= normalCount; ++position) {
        const QString image = imageName('s', position);
        const bool named = position <= static_cast<int>(std::size(normalNames));
        normalImageNames_ << image;
        normalFace_ << codePrefix + (named ? QString::fromUtf16(normalNames[position - 1]) : image);
    }
    for (const Series& series : bigSeries) {
        for (int number = series.first; number <= series.last; ++number) {
            const QString image = imageName(series.letter, number);
            bigImageNames_ << image;
            bigFace_ << codePrefix + image;
        }
    }
    faces_ = {{normalImageNames_, normalFace_}, {bigImageNames_, bigFace_}};
    keys_ = normalFace_ + bigFace_;
    values_ = normalImageNames_ + bigImageNames_;
    for (qsizetype i = 0; i < keys_.size(); ++i) {
        dic_.insert(keys_.at(i), values_.at(i));
    }
    normalSet_ = QSet<QString>(normalFace_.cbegin(), normalFace_.cend());
    bigSet_ = QSet<QString>(bigFace_.cbegin(), bigFace_.cend());
}

bool FaceHelper::isNormalFace(const QString& text) const {
    return normalSet_.contains(text);
}

bool FaceHelper::isBigFace(const QString& text) const {
    return bigSet_.contains(text);
}

std::optional<QString> FaceHelper::getFaceTitle(const QString& text) const {
    const auto found = dic_.constFind(lastPathComponent(text));
    return found == dic_.cend() ? std::nullopt : std::optional(*found);
}

std::optional<QString> FaceHelper::getFaceString(const QString& text) const {
    const QString code = lastPathComponent(text);
    return keys_.contains(code) ? std::optional(code) : std::nullopt;
}

std::optional<QString> FaceHelper::getFaceName(const QString& text) const {
    const qsizetype index = values_.indexOf(lastPathComponent(text));
    return index < 0 ? std::nullopt : std::optional(keys_.at(index));
}

QString FaceHelper::getSendFacename(qsizetype index) const {
    return keys_.value(index);
}

QString FaceHelper::getSendBigFaceName(qsizetype index) const {
    return bigFace_.value(index);
}

std::optional<QTextDocumentFragment> FaceHelper::getSingleEmotionAttStr(const QString& code,
                                                                        float size) const {
    const auto attachment = attachmentFor(*this, code, size);
    if (!attachment) {
        return std::nullopt;
    }
    QTextDocument document;
    QTextCursor(&document).insertImage(*attachment);
    return QTextDocumentFragment(&document);
}

QString FaceHelper::getSendStrWithEmotionAttStr(const QTextDocument& text) const {
    QString message;
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        if (block != text.begin()) {
            message += u'\n';
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const EmotionTextAttachment attachment(fragment.charFormat());
            // Equal neighbouring faces share one fragment: each of its
            // characters is a face of its own.
            for (QChar c : fragment.text()) {
                if (attachment.isEmotion() && c == QChar::ObjectReplacementCharacter) {
                    message += attachment.emotionStr();
                } else {
                    message += c == QChar::LineSeparator ? QChar(u'\n') : c;
                }
            }
        }
    }
    return message;
}

std::unique_ptr<QTextDocument> FaceHelper::coverMsgToAttr(const QString& message, float size) const {
    auto document = std::make_unique<QTextDocument>();
    // Filled in one go: no undo steps to record.
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document.get());
    const qsizetype length = message.size();
    qsizetype copied = 0;
    qsizetype at = message.indexOf(codePrefix, 0, Qt::CaseInsensitive);
    while (at >= 0) {
        // A normal code is 5 characters ("#E-" and two Chinese characters) or
        // 6 ("#E-s73"); after a miss the scan moves on just past the "#E-".
        qsizetype codeLength = 0;
        if (at + 5 > length) {
            break;
        }
        if (containsSlice(normalSet_, message, at, 5)) {
            codeLength = 5;
        } else if (at + 6 > length) {
            break;
        } else if (containsSlice(normalSet_, message, at, 6)) {
            codeLength = 6;
        }
        if (codeLength == 0) {
            at = message.indexOf(codePrefix, at + 3, Qt::CaseInsensitive);
            continue;
        }
        cursor.insertText(message.sliced(copied, at - copied), QTextCharFormat());
        cursor.insertImage(*attachmentFor(*this, message.sliced(at, codeLength), size));
        copied = at + codeLength;
        at = message.indexOf(codePrefix, copied, Qt::CaseInsensitive);
    }
    cursor.insertText(message.sliced(copied), QTextCharFormat());
    return document;
}
