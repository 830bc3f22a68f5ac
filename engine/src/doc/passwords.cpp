#include "passwords.h"

#include "savecheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace pdfcore {

namespace {

const unsigned char kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                    0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                    0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// Whether the key MuPDF holds is the file's: checked against /Perms (revisions 5 and 6) or the
// user entry made anew from it (revisions 2 to 4).
bool keyFitsFile(fz_context* c, pdf_document* doc)
{
    pdf_crypt* crypt = doc->crypt;
    const unsigned char* key = pdf_crypt_key(c, crypt);
    const int r = pdf_crypt_revision(c, crypt);
    if (r >= 5) {
        pdf_obj* perms = pdf_dict_get(c, pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Encrypt)), PDF_NAME(Perms));
        if (!pdf_is_string(c, perms) || pdf_to_str_len(c, perms) < 16)
            return false;
        fz_aes aes;
        if (fz_aes_setkey_dec(&aes, key, 256) != 0)
            return false;
        unsigned char iv[16] = {};
        unsigned char block[16];
        fz_aes_crypt_cbc(&aes, FZ_AES_DECRYPT, 16, iv, reinterpret_cast<const unsigned char*>(pdf_to_str_buf(c, perms)), block);
        const uint32_t p = uint32_t(block[0]) | uint32_t(block[1]) << 8 | uint32_t(block[2]) << 16 | uint32_t(block[3]) << 24;
        return std::memcmp(block + 9, "adb", 3) == 0 && p == static_cast<uint32_t>(pdf_crypt_permissions(c, crypt));
    }
    const size_t n = static_cast<size_t>(std::clamp(pdf_crypt_length(c, crypt) / 8, 5, 16));
    const unsigned char* u = pdf_crypt_user_password(c, crypt);
    unsigned char made[32];
    fz_arc4 arc4;
    if (r == 2) {
        fz_arc4_init(&arc4, key, n);
        fz_arc4_encrypt(&arc4, made, kPadding, 32);
        return std::memcmp(made, u, 32) == 0;
    }
    fz_md5 md5;
    fz_md5_init(&md5);
    fz_md5_update(&md5, kPadding, 32);
    pdf_obj* id = pdf_array_get(c, pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(ID)), 0);
    if (pdf_is_string(c, id))
        fz_md5_update(&md5, reinterpret_cast<const unsigned char*>(pdf_to_str_buf(c, id)), pdf_to_str_len(c, id));
    fz_md5_final(&md5, made);
    for (int i = 0; i < 20; ++i) {
        unsigned char k[16];
        for (size_t j = 0; j < n; ++j)
            k[j] = static_cast<unsigned char>(key[j] ^ i);
        fz_arc4_init(&arc4, k, n);
        fz_arc4_encrypt(&arc4, made, made, 16);
    }
    return std::memcmp(made, u, 16) == 0;
}

} // namespace

bool readsWithoutKey(fz_context* c, pdf_document* doc)
{
    pdf_obj* enc = pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Encrypt));
    return doc->crypt && pdf_is_dict(c, enc) && pdf_dict_get_int(c, enc, PDF_NAME(V)) >= 4 &&
           cryptFilterMethod(c, enc, PDF_NAME(StmF)) == CryptMethod::None &&
           cryptFilterMethod(c, enc, PDF_NAME(StrF)) == CryptMethod::None;
}

bool metadataInTheClear(fz_context* c, pdf_document* doc)
{
    pdf_obj* enc = pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Encrypt));
    return doc->crypt && !pdf_crypt_encrypt_metadata(c, doc->crypt) && pdf_is_dict(c, enc) &&
           pdf_dict_get_int(c, enc, PDF_NAME(V)) >= 4 && cryptFilterMethod(c, enc, PDF_NAME(StmF)) != CryptMethod::None;
}

int authenticatePassword(fz_context* c, pdf_document* doc, const std::string& password)
{
    const int bits = pdf_authenticate_password(c, doc, password.c_str());
    if (bits || !password.empty() || !doc->crypt)
        return bits;
    if (readsWithoutKey(c, doc))
        return 1;
    // MuPDF tries the owner password last and keeps the key it made from it, but refuses an empty
    // owner password on purpose unless the user password is empty too. Others open such a file
    // with every right; so does this engine, once the key proves to be the file's.
    return keyFitsFile(c, doc) ? 4 : 0;
}

bool opensWith(fz_context* c, pdf_document* doc, const std::string& password)
{
    return !pdf_needs_password(c, doc) || authenticatePassword(c, doc, password) != 0;
}

} // namespace pdfcore
