#pragma once

#include <QString>

// Certificates for TLS tests, made with the openssl command: an authority, a
// server certificate from it for the server name and "localhost", one from it
// for another name, and one for the server name from an authority nobody trusts.
class TestCertificates {
public:
    // Makes the files in the folder unless they are all there already; false when openssl failed.
    bool generate(const QString& folder, const QString& serverName, const QString& otherName);

    QString authorityFile; // the trusted authority (PEM)
    QString serverCertificate;
    QString serverKey;
    QString otherNameCertificate;
    QString otherNameKey;
    QString untrustedCertificate;
    QString untrustedKey;
};
