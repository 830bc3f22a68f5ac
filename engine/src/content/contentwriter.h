#pragma once
// Writing a content model back into its stream. Patch mode replays the stream as read with the
// edits applied by operator index; regenerate mode writes every object on its own, in model order.

#include "richcontent.h"

namespace pdfcore {

// Object space of node to the user space of the stream it is written into, as it is now.
SX::sx_matrix userMatrix(const ObjectNode* node);
// The stream's owner space to its user space, as when the objects were read.
SX::sx_matrix homeToUser(const ObjectNode* node);
// Owner space of the collection's objects to the stream's user space.
SX::sx_matrix collectionToUser(const ObjectCollection* c);

// The new content of content's stream. Inside fzCall.
fz_buffer* buildContent(fz_context* ctx, pdf_document* doc, RichContentImpl* content);

// After a save: the stream as last written becomes what later edits patch, when reading it back
// gives the model's objects again; false leaves the content as it was. Inside fzCall.
bool rebaseContent(fz_context* ctx, pdf_document* doc, RichContentImpl* content);

// node written on its own into out, in the user space of a stream with resources, as an object
// whose object space maps to that user space by toUser; clips left out. The names it uses are
// those of resources. Inside fzCall.
void emitStandalone(fz_context* ctx, pdf_document* doc, pdf_obj* resources, fz_buffer* out, ObjectNode* node,
                    const SX::sx_matrix& toUser);

// Copies the operators of in (which use the resources from) to out, giving every resource they
// name a fresh name in to ("/SxF1", "/SxIm1" ...). Inside fzCall.
void renameResources(fz_context* ctx, pdf_document* doc, fz_buffer* in, pdf_obj* from, pdf_obj* to, fz_buffer* out);

// A processor that forwards every operator to chain (which the caller closes and drops) and stops
// the interpretation with FZ_ERROR_ABORT at the first operator after stop aborts; when stop has
// aborted already, once graceMs are over. Inside fzCall.
pdf_processor* newStoppingProcessor(fz_context* ctx, pdf_processor* chain, const fz_cookie* stop, int graceMs);

// What a watching processor reports, each after chain had the operator (inside fzCall; may throw).
struct OperatorWatch {
    virtual ~OperatorWatch() = default;
    virtual void form(fz_context* ctx, pdf_obj* form, pdf_obj* resources) = 0;
    virtual void section(fz_context* ctx, const char* tag, pdf_obj* raw, pdf_obj* cooked) = 0;
    virtual void shade(fz_context* ctx, fz_shade* shade) = 0;
};

// A processor that forwards every operator to chain (which the caller closes and drops) and tells
// watch (the caller's, alive while the processor is) of forms, marked-content sections and shadings
// drawn. Inside fzCall.
pdf_processor* newWatchingProcessor(fz_context* ctx, pdf_processor* chain, OperatorWatch* watch);

} // namespace pdfcore
