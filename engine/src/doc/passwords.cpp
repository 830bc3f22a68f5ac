/*
 * Checks passwords and encryption keys of protected PDF files, reads streams around the
 * encryption, and builds a protection that leaves the metadata unencrypted. Opening goes through
 * MuPDF first; when that refuses an empty password, the Encrypt dictionary and the key left in
 * doc->crypt decide. The user entry and Perms calculations serve both directions: testing a key
 * against the file and writing entries for a new protection. Several functions work on doc->crypt
 * as shared state, and two swap it for a moment, so it has to be back in place before they return
 * or throw.
 */
#include "passwords.h"

#include "savecheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>

namespace pdfcore {

namespace {

// Fills up a password shorter than 32 bytes and is also the known text that user entries are made
// from, so a changed byte would make every computed entry differ from the file's.
const unsigned char kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                    0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                    0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

void userEntry(fz_context* c, pdf_document* doc, const unsigned char* key, size_t n, unsigned char made[16]);

// Whether the key MuPDF holds is the file's: checked against /Perms (revisions 5 and 6) or the
// user entry made anew from it (revisions 2 to 4).
bool keyFitsFile(fz_context* c, pdf_document* doc)
{
    pdf_crypt* crypt = doc->crypt;
    const unsigned char* key = pdf_crypt_key(c, crypt);
    const int r = pdf_crypt_revision(c, crypt);
    if (r >= 5) {
        // From revision 5 on, Perms holds one AES block under the file key. A shorter string is
        // refused first, because the decryption reads 16 bytes.
        pdf_obj* perms = pdf_dict_get(c, pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Encrypt)), PDF_NAME(Perms));
        if (!pdf_is_string(c, perms) || pdf_to_str_len(c, perms) < 16)
            return false;
        fz_aes aes;
        if (fz_aes_setkey_dec(&aes, key, 256) != 0)
            return false;
        unsigned char iv[16] = {};
        unsigned char block[16];
        fz_aes_crypt_cbc(&aes, FZ_AES_DECRYPT, 16, iv, reinterpret_cast<const unsigned char*>(pdf_to_str_buf(c, perms)), block);
        // The permissions are stored lowest byte first: FC FF FF FF gives 0xFFFFFFFC, which equals
        // the cast of a permission value of -4.
        const uint32_t p = uint32_t(block[0]) | uint32_t(block[1]) << 8 | uint32_t(block[2]) << 16 | uint32_t(block[3]) << 24;
        return std::memcmp(block + 9, "adb", 3) == 0 && p == static_cast<uint32_t>(pdf_crypt_permissions(c, crypt));
    }
    // The length is in bits: 128 gives 16 bytes and 40 gives 5. The upper bound also keeps n
    // within the 16-byte buffers of userEntry and clearMetadataKey.
    const size_t n = static_cast<size_t>(std::clamp(pdf_crypt_length(c, crypt) / 8, 5, 16));
    const unsigned char* u = pdf_crypt_user_password(c, crypt);
    unsigned char made[32];
    fz_arc4 arc4;
    // Revision 2 encrypts the padding once with the plain key, so all 32 bytes can be compared;
    // the later revisions fix only the first 16.
    if (r == 2) {
        fz_arc4_init(&arc4, key, n);
        fz_arc4_encrypt(&arc4, made, kPadding, 32);
        return std::memcmp(made, u, 32) == 0;
    }
    userEntry(c, doc, key, n, made);
    return std::memcmp(made, u, 16) == 0;
}

// The first part of doc's /ID, which the keys of revisions 2 to 4 are made with.
void updateWithId(fz_context* c, pdf_document* doc, fz_md5* md5)
{
    // A file without an ID gives null here, which is no string, so nothing is added to the hash.
    pdf_obj* id = pdf_array_get(c, pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(ID)), 0);
    if (pdf_is_string(c, id))
        fz_md5_update(md5, reinterpret_cast<const unsigned char*>(pdf_to_str_buf(c, id)), pdf_to_str_len(c, id));
}

// The first 16 bytes of the user entry that the key of n bytes gives (revisions 3 and 4).
void userEntry(fz_context* c, pdf_document* doc, const unsigned char* key, size_t n, unsigned char made[16])
{
    fz_md5 md5;
    fz_md5_init(&md5);
    fz_md5_update(&md5, kPadding, 32);
    updateWithId(c, doc, &md5);
    fz_md5_final(&md5, made);
    fz_arc4 arc4;
    // Each pass encrypts the last one's result in place, with every key byte XORed with the pass
    // number: pass 0 uses the key itself, and in pass 3 a byte 0x5A becomes 0x59.
    for (int i = 0; i < 20; ++i) {
        unsigned char k[16];
        for (size_t j = 0; j < n; ++j)
            k[j] = static_cast<unsigned char>(key[j] ^ i);
        fz_arc4_init(&arc4, k, n);
        fz_arc4_encrypt(&arc4, made, made, 16);
    }
}

// The key of n bytes that the user password makes with the owner entry and permissions of
// doc's protection (revision 4) when it leaves the metadata in the clear.
void clearMetadataKey(fz_context* c, pdf_document* doc, const std::string& user, size_t n, unsigned char key[16])
{
    pdf_crypt* crypt = doc->crypt;
    unsigned char padded[32];
    // Longer passwords count only up to 32 bytes; "abc" gives its 3 bytes and then the first 29 of
    // the padding.
    const size_t given = std::min<size_t>(user.size(), 32);
    std::memcpy(padded, user.data(), given);
    std::memcpy(padded + given, kPadding, 32 - given);
    const uint32_t p = static_cast<uint32_t>(pdf_crypt_permissions(c, crypt));
    const unsigned char permissions[4] = {static_cast<unsigned char>(p), static_cast<unsigned char>(p >> 8),
                                          static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 24)};
    const unsigned char clear[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    unsigned char digest[16];
    fz_md5 md5;
    fz_md5_init(&md5);
    // The order of these updates is part of the key's definition. The final four bytes go in only
    // because the metadata stays clear, so the key differs from that of the same password with
    // encrypted metadata.
    fz_md5_update(&md5, padded, 32);
    fz_md5_update(&md5, pdf_crypt_owner_password(c, crypt), 32);
    fz_md5_update(&md5, permissions, 4);
    updateWithId(c, doc, &md5);
    fz_md5_update(&md5, clear, 4);
    fz_md5_final(&md5, digest);
    // Only the first n bytes of the digest feed the next round, so a 5-byte key takes another path
    // than a 16-byte one.
    for (int i = 0; i < 50; ++i) {
        fz_md5_init(&md5);
        fz_md5_update(&md5, digest, n);
        fz_md5_final(&md5, digest);
    }
    std::memcpy(key, digest, n);
}

} // namespace

// True when the filters for streams and for strings both encrypt nothing. Named crypt filters
// exist only from V 4 on, hence the lower bound.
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

// Returns MuPDF's nonzero result as it is: 1 for no password needed, 2 for user, 4 for owner, 6
// for both. MuPDF's attempt has to come first, since keyFitsFile tests the key it leaves behind.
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
    // True for any password when MuPDF needs none, so the answer does not prove that this password
    // is right.
    return !pdf_needs_password(c, doc) || authenticatePassword(c, doc, password) != 0;
}

fz_buffer* loadWithoutKey(fz_context* c, pdf_document* doc, int num, bool raw)
{
    // The dictionary is read through the key first, its strings decrypted.
    pdf_cache_object(c, doc, num);
    pdf_crypt* crypt = doc->crypt;
    fz_buffer* data = nullptr;
    // With no crypt on the document, MuPDF hands out the stream's bytes undecrypted; raw also
    // leaves its filters undecoded. The caller owns the buffer.
    doc->crypt = nullptr;
    fz_try(c)
    {
        data = raw ? pdf_load_raw_stream_number(c, doc, num) : pdf_load_stream_number(c, doc, num);
    }
    fz_always(c)
    {
        // Runs after success and failure alike; otherwise one unreadable stream would leave the
        // document without its key.
        doc->crypt = crypt;
    }
    fz_catch(c)
    {
        fz_rethrow(c);
    }
    return data;
}

// Builds the block that keyFitsFile decrypts: permissions, four 0xFF bytes, the metadata flag,
// "adb" and the salt. It needs a 256-bit key, so revision 5 or later.
void makePerms(fz_context* c, pdf_crypt* crypt, bool encryptMetadata, const unsigned char salt[4], unsigned char perms[16])
{
    const uint32_t p = static_cast<uint32_t>(pdf_crypt_permissions(c, crypt));
    unsigned char block[16] = {static_cast<unsigned char>(p), static_cast<unsigned char>(p >> 8),
                               static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 24),
                               0xFF, 0xFF, 0xFF, 0xFF,
                               static_cast<unsigned char>(encryptMetadata ? 'T' : 'F'),
                               'a', 'd', 'b', salt[0], salt[1], salt[2], salt[3]};
    unsigned char iv[16] = {};
    fz_aes aes;
    if (fz_aes_setkey_enc(&aes, pdf_crypt_key(c, crypt), 256) != 0)
        fz_throw(c, FZ_ERROR_GENERIC, "cannot compute Perms");
    fz_aes_crypt_cbc(&aes, FZ_AES_ENCRYPT, sizeof block, iv, block, perms);
}

// Returns a new crypt and, through encrypt, its dictionary, both owned by the caller; doc keeps
// its old crypt. For revision 4, user has to be the user password, as the new key and user entry
// are derived from it.
pdf_crypt* cryptWithClearMetadata(fz_context* c, pdf_document* doc, const std::string& user, pdf_obj** encrypt)
{
    pdf_crypt* crypt = doc->crypt;
    pdf_obj* trailer = pdf_trailer(c, doc);
    const int revision = pdf_crypt_revision(c, crypt);
    if (revision < 4)
        fz_throw(c, FZ_ERROR_GENERIC, "a protection of revision %d encrypts its metadata", revision);
    unsigned char salt[4];
    {
        std::random_device random;
        for (unsigned char& b : salt)
            b = static_cast<unsigned char>(random());
    }
    // Changes go into a copy, so the trailer's own Encrypt dictionary stays as it was.
    pdf_obj* dict = pdf_copy_dict(c, pdf_dict_get(c, trailer, PDF_NAME(Encrypt)));
    pdf_crypt* made = nullptr;
    // Set inside fz_try and read in fz_catch, so its value has to survive the longjmp.
    fz_var(made);
    fz_try(c)
    {
        pdf_dict_put_bool(c, dict, PDF_NAME(EncryptMetadata), 0);
        unsigned char entry[32] = {};
        // From revision 5 on the file key does not depend on the metadata flag, so only Perms is
        // made anew; in revision 4 the key changes, and the user entry with it.
        if (revision >= 5) {
            makePerms(c, crypt, false, salt, entry);
            pdf_dict_put_string(c, dict, PDF_NAME(Perms), reinterpret_cast<const char*>(entry), 16);
        } else {
            const size_t n = static_cast<size_t>(std::clamp(pdf_crypt_length(c, crypt) / 8, 5, 16));
            unsigned char key[16];
            clearMetadataKey(c, doc, user, n, key);
            // The last 16 bytes are arbitrary.
            userEntry(c, doc, key, n, entry);
            pdf_dict_put_string(c, dict, PDF_NAME(U), reinterpret_cast<const char*>(entry), 32);
        }
        made = pdf_new_crypt(c, dict, pdf_dict_get(c, trailer, PDF_NAME(ID)));
        // MuPDF makes the key from the password and checks it against the entries made here.
        doc->crypt = made;
        const int opened = pdf_authenticate_password(c, doc, user.c_str());
        doc->crypt = crypt;
        if (!opened)
            fz_throw(c, FZ_ERROR_GENERIC, "the protection with its metadata in the clear does not open");
    }
    fz_catch(c)
    {
        // Authentication may throw while the new crypt is installed, so the old one goes back
        // before the new one is dropped.
        doc->crypt = crypt;
        pdf_drop_crypt(c, made);
        pdf_drop_obj(c, dict);
        fz_rethrow(c);
    }
    *encrypt = dict;
    return made;
}

} // namespace pdfcore
