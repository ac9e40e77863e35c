// put_token_certificate MODULE TOKEN_LABEL PIN CERT.der: stores the
// certificate on the token, with CKA_ID 01 beside the key imported there
// with that id (softhsm2-util imports keys, never certificates).

#include <p11-kit/p11-kit.h>
#include <p11-kit/pkcs11.h>

#include <openssl/x509.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <memory>
#include <vector>

// Looks through the slots that hold a token for the given label, logs in there as the user and
// creates the certificate object from the DER bytes. The module must be initialised before any of
// its C_ functions is called, and the token gets its object only through a logged-in read-write
// session. Exit status 2 means a wrong argument count, 1 a failed step or no such label, 0 a
// stored certificate.
int main(int argc, char** argv) {
    if (argc != 5)
        return 2;
    std::ifstream in(argv[4], std::ios::binary);
    std::vector<unsigned char> der((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
    // d2i_X509 moves the pointer it is given, so it gets this copy; der.data() is needed again for
    // CKA_VALUE.
    const unsigned char* p = der.data();
    // Freed on every way out, so that the sanitizers' leak check passes.
    const std::unique_ptr<X509, decltype(&X509_free)> owned(
        d2i_X509(nullptr, &p, long(der.size())), &X509_free);
    X509* cert = owned.get();
    CK_FUNCTION_LIST* f = p11_kit_module_load(argv[1], 0);
    if (!cert || !f || p11_kit_module_initialize(f) != CKR_OK)
        return 1;
    CK_SLOT_ID slots[16];
    // Capacity going in, number of slots coming out; more than 16 make the call fail.
    CK_ULONG count = 16;
    if (f->C_GetSlotList(CK_TRUE, slots, &count) != CKR_OK)
        return 1;
    for (CK_ULONG i = 0; i < count; ++i) {
        CK_TOKEN_INFO info;
        f->C_GetTokenInfo(slots[i], &info);
        std::string label(reinterpret_cast<char*>(info.label), sizeof info.label);
        // PKCS#11 pads labels with blanks and no terminator. An all-blank label gives npos + 1 = 0
        // and becomes empty.
        label.erase(label.find_last_not_of(' ') + 1);
        if (label != argv[2])
            continue;
        CK_SESSION_HANDLE session;
        std::string pin = argv[3];
        if (f->C_OpenSession(slots[i], CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr,
                             &session) != CKR_OK ||
            f->C_Login(session, CKU_USER, reinterpret_cast<CK_UTF8CHAR_PTR>(pin.data()),
                       CK_ULONG(pin.size())) != CKR_OK)
            return 1;
        unsigned char* subject = nullptr;
        // OpenSSL allocates the encoded name, which must live until C_CreateObject has read it.
        const int subjectLength = i2d_X509_NAME(X509_get_subject_name(cert), &subject);
        CK_OBJECT_CLASS certClass = CKO_CERTIFICATE;
        CK_CERTIFICATE_TYPE type = CKC_X_509;
        CK_BBOOL yes = CK_TRUE;
        unsigned char id = 1;
        char name[] = "seal";
        CK_ATTRIBUTE attributes[] = {
            {CKA_CLASS, &certClass, sizeof certClass},
            {CKA_CERTIFICATE_TYPE, &type, sizeof type},
            {CKA_TOKEN, &yes, sizeof yes},
            {CKA_ID, &id, 1},
            {CKA_LABEL, name, CK_ULONG(std::strlen(name))},
            {CKA_SUBJECT, subject, CK_ULONG(subjectLength)},
            {CKA_VALUE, der.data(), CK_ULONG(der.size())},
        };
        CK_OBJECT_HANDLE object;
        const CK_RV made = f->C_CreateObject(session, attributes, 7, &object);
        OPENSSL_free(subject);
        f->C_Logout(session);
        f->C_CloseSession(session);
        return made == CKR_OK ? 0 : 1;
    }
    return 1;
}
