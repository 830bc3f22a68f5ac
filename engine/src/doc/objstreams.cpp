#include "objstreams.h"

#include "passwords.h"

#include <algorithm>
#include <vector>

namespace pdfcore {

namespace {

// Objects per object stream: small enough that a reader looking up one object inflates little.
constexpr int StreamObjects = 200;

struct Entry {
    unsigned char type = 0; // 0 free, 1 at an offset, 2 in an object stream
    int64_t field2 = 0;     // the offset, or the number of the object stream
    int field3 = 0;         // the generation, or the index in the object stream
};

fz_buffer* deflated(fz_context* c, const unsigned char* data, size_t size)
{
    size_t length = fz_deflate_bound(c, size);
    fz_buffer* out = fz_new_buffer(c, length);
    fz_try(c)
    {
        fz_deflate(c, out->data, &length, data, size, FZ_DEFLATE_BEST_SPEED);
        out->len = length;
    }
    fz_catch(c)
    {
        fz_drop_buffer(c, out);
        fz_rethrow(c);
    }
    return out;
}

void toOutput(fz_context* c, void* out, const unsigned char* data, size_t size)
{
    fz_write_data(c, static_cast<fz_output*>(out), data, size);
}

// "num gen obj" with dict and its stream's data, encrypted with crypt (none when null), dict's strings
// with strings; dict's /Length is set to what is written.
void writeStreamObject(fz_context* c, fz_output* out, int num, int gen, pdf_obj* dict, fz_buffer* data, pdf_crypt* crypt,
                       pdf_crypt* strings)
{
    const size_t length = crypt ? pdf_encrypted_len(c, crypt, num, gen, data->len) : data->len;
    pdf_dict_put_int(c, dict, PDF_NAME(Length), int64_t(length));
    fz_write_printf(c, out, "%d %d obj\n", num, gen);
    pdf_print_encrypted_obj(c, out, dict, 1, 0, strings, num, gen);
    fz_write_string(c, out, "\nstream\n");
    if (crypt)
        pdf_encrypt_data(c, crypt, num, gen, toOutput, out, data->data, data->len);
    else
        fz_write_data(c, out, data->data, data->len);
    fz_write_string(c, out, "\nendstream\nendobj\n");
}

class Packer {
public:
    Packer(fz_context* c, pdf_document* doc, fz_output* out, const PackOptions& options)
        : m_c(c), m_doc(doc), m_out(out), m_crypt(doc->crypt), m_strings(options.clearStrings ? nullptr : doc->crypt),
          m_options(options)
    {
        pdf_obj* encrypt = pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Encrypt));
        m_encryptNum = pdf_is_indirect(c, encrypt) ? pdf_to_num(c, encrypt) : -1;
    }
    Packer(const Packer&) = delete;
    Packer& operator=(const Packer&) = delete;
    ~Packer()
    {
        fz_drop_buffer(m_c, m_batch);
        fz_drop_output(m_c, m_batchOut);
        pdf_drop_crypt(m_c, m_made);
        pdf_drop_obj(m_c, m_encrypt);
    }

    void run()
    {
        m_clearMetadata = m_crypt && m_options.clearMetadata;
        if (m_clearMetadata && !metadataInTheClear(m_c, m_doc)) {
            // Read with the written file's key, written with the one that leaves the metadata in the clear.
            m_made = cryptWithClearMetadata(m_c, m_doc, m_options.user, &m_encrypt);
            m_crypt = m_made;
            m_strings = m_options.clearStrings ? nullptr : m_made;
        }
        const int count = pdf_xref_len(m_c, m_doc);
        m_entries.assign(size_t(count), Entry{});
        m_entries[0] = {0, 0, 65535};
        m_next = count;
        const int version = std::max(pdf_version(m_c, m_doc), 15);
        fz_write_printf(m_c, m_out, "%%PDF-%d.%d\n%%\xC2\xB5\xC2\xB6\n\n", version / 10, version % 10);
        for (int num = 1; num < count; ++num)
            writeObject(num);
        flushBatch();
        linkFreeEntries();
        writeXref();
    }

private:
    void writeObject(int num)
    {
        pdf_xref_entry* x = pdf_get_xref_entry(m_c, m_doc, num);
        if (x && x->type == 'f')
            m_entries[size_t(num)].field3 = x->gen; // as the written file has it, one above the freed object's
        if (!x || (x->type != 'n' && x->type != 'o'))
            return;
        pdf_obj* obj = pdf_load_object(m_c, m_doc, num);
        fz_try(m_c)
        {
            if (pdf_obj_num_is_stream(m_c, m_doc, num))
                copyStream(num, x->gen, obj);
            else if (num == m_encryptNum)
                copyEncrypt(num, x->gen, obj);
            else if (x->gen != 0 || !m_options.pack)
                copyPlain(num, x->gen, obj, m_strings);
            else
                addToBatch(num, obj);
        }
        fz_always(m_c)
        {
            pdf_drop_obj(m_c, obj);
        }
        fz_catch(m_c)
        {
            fz_rethrow(m_c);
        }
    }

    // The stream's encoded data as it is in the file (MuPDF reads it decrypted), encrypted again.
    void copyStream(int num, int gen, pdf_obj* obj)
    {
        pdf_obj* type = pdf_dict_get(m_c, obj, PDF_NAME(Type));
        // What a reader finds through the table this packing writes: never copied.
        if (pdf_name_eq(m_c, type, PDF_NAME(XRef)) || pdf_name_eq(m_c, type, PDF_NAME(ObjStm)))
            return;
        if (m_crypt && hasCryptFilter(m_c, obj))
            fz_throw(m_c, FZ_ERROR_GENERIC, "a stream with its own crypt filter");
        // Metadata under a protection that leaves it in the clear (EncryptMetadata false): MuPDF's
        // writer encrypted it like every stream, and its reader decrypts it like every stream: the
        // data in the clear, written so.
        const bool storedAsIs = m_clearMetadata && pdf_name_eq(m_c, type, PDF_NAME(Metadata));
        fz_buffer* raw = pdf_load_raw_stream_number(m_c, m_doc, num);
        pdf_obj* dict = nullptr;
        fz_var(dict);
        fz_try(m_c)
        {
            dict = pdf_copy_dict(m_c, obj);
            m_entries[size_t(num)] = {1, fz_tell_output(m_c, m_out), gen};
            writeStreamObject(m_c, m_out, num, gen, dict, raw, storedAsIs ? nullptr : m_crypt, m_strings);
        }
        fz_always(m_c)
        {
            pdf_drop_obj(m_c, dict);
            fz_drop_buffer(m_c, raw);
        }
        fz_catch(m_c)
        {
            fz_rethrow(m_c);
        }
    }

    void copyPlain(int num, int gen, pdf_obj* obj, pdf_crypt* crypt)
    {
        m_entries[size_t(num)] = {1, fz_tell_output(m_c, m_out), gen};
        fz_write_printf(m_c, m_out, "%d %d obj\n", num, gen);
        pdf_print_encrypted_obj(m_c, m_out, obj, 1, 0, crypt, num, gen);
        fz_write_string(m_c, m_out, "\nendobj\n");
    }

    // The key's own dictionary is never encrypted.
    void copyEncrypt(int num, int gen, pdf_obj* obj)
    {
        if (m_encrypt)
            obj = m_encrypt;
        if (!m_options.clearStrings) {
            copyPlain(num, gen, obj, nullptr);
            return;
        }
        pdf_obj* dict = pdf_copy_dict(m_c, obj);
        fz_try(m_c)
        {
            pdf_dict_put(m_c, dict, PDF_NAME(StrF), PDF_NAME(Identity));
            copyPlain(num, gen, dict, nullptr);
        }
        fz_always(m_c)
        {
            pdf_drop_obj(m_c, dict);
        }
        fz_catch(m_c)
        {
            fz_rethrow(m_c);
        }
    }

    void addToBatch(int num, pdf_obj* obj)
    {
        if (!m_batch) {
            m_batch = fz_new_buffer(m_c, 65536);
            m_batchOut = fz_new_output_with_buffer(m_c, m_batch);
        }
        m_batchObjects.push_back({num, int64_t(m_batch->len)});
        pdf_print_obj(m_c, m_batchOut, obj, 1, 0);
        fz_write_byte(m_c, m_batchOut, '\n');
        if (int(m_batchObjects.size()) == StreamObjects)
            flushBatch();
    }

    void flushBatch()
    {
        if (m_batchObjects.empty())
            return;
        fz_close_output(m_c, m_batchOut);
        const int streamNum = m_next++;
        m_entries.push_back({});
        fz_buffer* header = fz_new_buffer(m_c, 16 * m_batchObjects.size());
        fz_buffer* data = nullptr;
        pdf_obj* dict = nullptr;
        fz_var(data);
        fz_var(dict);
        fz_try(m_c)
        {
            for (size_t i = 0; i < m_batchObjects.size(); ++i) {
                fz_append_printf(m_c, header, "%d %ld ", m_batchObjects[i].num, long(m_batchObjects[i].offset));
                m_entries[size_t(m_batchObjects[i].num)] = {2, streamNum, int(i)};
            }
            const size_t first = header->len;
            fz_append_buffer(m_c, header, m_batch);
            data = deflated(m_c, header->data, header->len);
            dict = pdf_new_dict(m_c, m_doc, 5);
            pdf_dict_put(m_c, dict, PDF_NAME(Type), PDF_NAME(ObjStm));
            pdf_dict_put_int(m_c, dict, PDF_NAME(N), int64_t(m_batchObjects.size()));
            pdf_dict_put_int(m_c, dict, PDF_NAME(First), int64_t(first));
            pdf_dict_put(m_c, dict, PDF_NAME(Filter), PDF_NAME(FlateDecode));
            m_entries[size_t(streamNum)] = {1, fz_tell_output(m_c, m_out), 0};
            writeStreamObject(m_c, m_out, streamNum, 0, dict, data, m_crypt, m_strings);
        }
        fz_always(m_c)
        {
            pdf_drop_obj(m_c, dict);
            fz_drop_buffer(m_c, data);
            fz_drop_buffer(m_c, header);
            fz_drop_output(m_c, m_batchOut);
            m_batchOut = nullptr;
            fz_drop_buffer(m_c, m_batch);
            m_batch = nullptr;
            m_batchObjects.clear();
        }
        fz_catch(m_c)
        {
            fz_rethrow(m_c);
        }
    }

    // Object 0 heads the list of the free entries, each naming the next; one at the highest
    // generation is never used again and stays out of it.
    void linkFreeEntries()
    {
        size_t last = 0;
        for (size_t num = 1; num < m_entries.size(); ++num) {
            if (m_entries[num].type != 0 || m_entries[num].field3 >= 65535)
                continue;
            m_entries[last].field2 = int64_t(num);
            last = num;
        }
        m_entries[last].field2 = 0;
    }

    // The cross-reference stream, with the trailer's entries, and the end of the file.
    void writeXref()
    {
        const int xrefNum = m_next++;
        const int64_t xrefOffset = fz_tell_output(m_c, m_out);
        m_entries.push_back({1, xrefOffset, 0});
        // Offsets past 4 GiB take eight bytes.
        const int width = xrefOffset > 0xFFFFFFFFll ? 8 : 4;
        m_rows.clear();
        m_rows.reserve(m_entries.size() * size_t(3 + width));
        for (const Entry& e : m_entries) {
            m_rows.push_back(e.type);
            for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
                m_rows.push_back(static_cast<unsigned char>((e.field2 >> shift) & 0xff));
            m_rows.push_back(static_cast<unsigned char>((e.field3 >> 8) & 0xff));
            m_rows.push_back(static_cast<unsigned char>(e.field3 & 0xff));
        }
        fz_buffer* data = deflated(m_c, m_rows.data(), m_rows.size());
        pdf_obj* dict = nullptr;
        fz_var(dict);
        fz_try(m_c)
        {
            dict = pdf_new_dict(m_c, m_doc, 10);
            pdf_dict_put(m_c, dict, PDF_NAME(Type), PDF_NAME(XRef));
            pdf_dict_put_int(m_c, dict, PDF_NAME(Size), int64_t(m_entries.size()));
            pdf_obj* widths = pdf_dict_put_array(m_c, dict, PDF_NAME(W), 3);
            pdf_array_push_int(m_c, widths, 1);
            pdf_array_push_int(m_c, widths, width);
            pdf_array_push_int(m_c, widths, 2);
            pdf_obj* trailer = pdf_trailer(m_c, m_doc);
            for (pdf_obj* key : {PDF_NAME(Root), PDF_NAME(Info), PDF_NAME(ID), PDF_NAME(Encrypt)}) {
                if (pdf_obj* value = pdf_dict_get(m_c, trailer, key))
                    pdf_dict_put(m_c, dict, key, value);
            }
            if (m_encrypt && m_encryptNum < 0)
                pdf_dict_put(m_c, dict, PDF_NAME(Encrypt), m_encrypt);
            pdf_dict_put(m_c, dict, PDF_NAME(Filter), PDF_NAME(FlateDecode));
            // The table is read before any key: never encrypted.
            writeStreamObject(m_c, m_out, xrefNum, 0, dict, data, nullptr, nullptr);
            fz_write_printf(m_c, m_out, "startxref\n%ld\n%%%%EOF\n", long(xrefOffset));
        }
        fz_always(m_c)
        {
            pdf_drop_obj(m_c, dict);
            fz_drop_buffer(m_c, data);
        }
        fz_catch(m_c)
        {
            fz_rethrow(m_c);
        }
    }

    struct Batched {
        int num;
        int64_t offset;
    };

    fz_context* m_c;
    pdf_document* m_doc;
    fz_output* m_out;
    pdf_crypt* m_crypt;
    pdf_crypt* m_strings; // what strings outside object streams are encrypted with
    PackOptions m_options;
    bool m_clearMetadata = false;
    // The key and protection made for the metadata in the clear; null for the file's own.
    pdf_crypt* m_made = nullptr;
    pdf_obj* m_encrypt = nullptr;
    int m_encryptNum = -1;
    std::vector<Entry> m_entries;
    int m_next = 0;
    fz_buffer* m_batch = nullptr;
    fz_output* m_batchOut = nullptr;
    std::vector<Batched> m_batchObjects;
    std::vector<unsigned char> m_rows;
};

} // namespace

void writePacked(fz_context* c, pdf_document* doc, fz_output* out, const PackOptions& options)
{
    // On the heap: a MuPDF error jumps over the frames in between, not over this one's cleanup.
    Packer* packer = new Packer(c, doc, out, options);
    fz_try(c)
    {
        packer->run();
    }
    fz_always(c)
    {
        delete packer;
    }
    fz_catch(c)
    {
        fz_rethrow(c);
    }
}

bool hasObjectStreams(fz_context* c, pdf_document* doc)
{
    const int count = pdf_xref_len(c, doc);
    for (int num = 1; num < count; ++num) {
        if (pdf_xref_entry* x = pdf_get_xref_entry(c, doc, num); x && x->type == 'o')
            return true;
    }
    return false;
}

bool hasCryptFilter(fz_context* c, pdf_obj* dict)
{
    pdf_obj* filter = pdf_dict_get(c, dict, PDF_NAME(Filter));
    if (pdf_name_eq(c, filter, PDF_NAME(Crypt)))
        return true;
    const int n = pdf_array_len(c, filter);
    for (int i = 0; i < n; ++i) {
        if (pdf_name_eq(c, pdf_array_get(c, filter, i), PDF_NAME(Crypt)))
            return true;
    }
    return false;
}

bool packable(fz_context* c, pdf_document* doc)
{
    pdf_obj* encrypt = pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Encrypt));
    if (!doc->crypt)
        return !encrypt;
    if (pdf_dict_get_int(c, encrypt, PDF_NAME(V)) < 4)
        return true;
    pdf_obj* stmF = pdf_dict_get(c, encrypt, PDF_NAME(StmF));
    return pdf_is_name(c, stmF) && pdf_name_eq(c, stmF, pdf_dict_get(c, encrypt, PDF_NAME(StrF))) &&
           !pdf_name_eq(c, stmF, PDF_NAME(Identity));
}

} // namespace pdfcore
