/*
 * Checks CRijndael::EncryptString2 against known AES-CBC results, then its handling of zero bytes,
 * long texts and changed settings. The key and vector come from the shared UserDefaults, so the
 * known answers hold only while no override is stored there. The settings test therefore removes
 * each override it makes.
 */
#include "platform/defaults/UserDefaults.h"
#include "protocol/CRijndael.h"

#include <gtest/gtest.h>

// Expected values from "openssl enc -aes-192-cbc / -aes-128-cbc" with the
// same key bytes, the 16 vector characters as bytes and PKCS#7 padding.
struct KnownAnswer {
    const char* text;
    // Selects the key: true uses the one that kTrackerKeySetting overrides.
    bool tracker;
    // Upper-case hex, 32 digits for each 16-byte block.
    const char* cipher;
};

class CipherTest : public ::testing::TestWithParam<KnownAnswer> {};

TEST_P(CipherTest, AgreesWithStandardAesCbc) {
    const KnownAnswer& answer = GetParam();
    EXPECT_EQ(CRijndael::EncryptString2(QByteArray(answer.text), answer.tracker),
              QString::fromLatin1(answer.cipher));
}

// Literals are split before "abc" because a hex escape would swallow those letters as further hex
// digits.
INSTANTIATE_TEST_SUITE_P(KnownAnswers, CipherTest,
                         ::testing::Values(
                             // The empty text is one block of padding.
                             KnownAnswer{"", false, "608F11C661EA7E99AF4F71A0975DE58D"},
                             // 15 bytes: one block.
                             KnownAnswer{"secret-pass-123", false, "2B3D88E69D00D34EC2EFBA1F60044C0C"},
                             // 16 bytes: a whole block of padding follows.
                             KnownAnswer{"0123456789abcdef", false,
                                         "6FF78978469A383874AFE81D4DC8B7AEBF3A952B972D43B91D8BEFF260759B3B"},
                             // Non-ASCII text is measured and enciphered as UTF-8 bytes.
                             KnownAnswer{"\xE5\xBC\xA0\xE4\xB8\x89"
                                         "abc",
                                         false, "1A888DA1683350E481FF3689BCEFE8D4"},
                             KnownAnswer{"waiter01", true, "732C3057EC99670E6671BD76CB8FF0ED"},
                             KnownAnswer{"\xE5\xBC\xA0\xE4\xB8\x89"
                                         "abc",
                                         true, "9EA460FC4AAA1FE72A9E274ADFD511D4"}));

TEST(Cipher, StopsAtTheFirstZeroByteAndRepeatsItself) {
    // The explicit length keeps the zero byte and the tail in the array: 15 + 1 + 4 = 20 bytes.
    // The expected cipher is that of the first 15 bytes alone.
    const QByteArray withZero("secret-pass-123\0tail", 20);
    EXPECT_EQ(CRijndael::EncryptString2(withZero, false), QStringLiteral("2B3D88E69D00D34EC2EFBA1F60044C0C"));
    EXPECT_EQ(CRijndael::EncryptString2("abc", false), CRijndael::EncryptString2("abc", false));
}

TEST(Cipher, LongTextsAreEncipheredWhole) {
    const QString cipher = CRijndael::EncryptString2(QByteArray(500, 'x'), false);
    // 500 bytes are padded to 512, and each byte takes two hex digits.
    EXPECT_EQ(cipher.size(), 2 * 512);
}

TEST(Cipher, KeysComeFromTheSettings) {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QString before = CRijndael::EncryptString2("waiter01", true);

    // 32 hex digits make a 16-byte key.
    defaults.setString(CRijndael::kTrackerKeySetting, QStringLiteral("000102030405060708090A0B0C0D0E0F"));
    const QString changed = CRijndael::EncryptString2("waiter01", true);
    EXPECT_NE(changed, before);
    EXPECT_EQ(changed.size(), 32);

    // An unusable key or vector gives "0" instead of a wrong cipher text.
    for (const QString& bad : {QStringLiteral("0001"), QStringLiteral("000102030405060708090a0b0c0d0e0f"),
                               QStringLiteral("ZZ0102030405060708090A0B0C0D0E0F")}) {
        // The unusable keys are, in turn, too short, written with lower-case letters, and not hex.
        defaults.setString(CRijndael::kTrackerKeySetting, bad);
        EXPECT_EQ(CRijndael::EncryptString2("waiter01", true), QStringLiteral("0")) << bad.toStdString();
    }
    defaults.removeObjectForKey(CRijndael::kTrackerKeySetting);

    // The vector also applies without the tracker key, so this call fails on the vector alone.
    defaults.setString(CRijndael::kIvSetting, QStringLiteral("short"));
    EXPECT_EQ(CRijndael::EncryptString2("waiter01", false), QStringLiteral("0"));
    defaults.removeObjectForKey(CRijndael::kIvSetting);
    // Getting the first result again shows that removing the overrides brings back the original
    // key and vector.
    EXPECT_EQ(CRijndael::EncryptString2("waiter01", true), before);
}
