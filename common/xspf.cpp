/*
 * Converts between XSPF text and a list of tracks by way of a libxml2 tree. Reading parses the
 * bytes, checks the root element, then walks the track list and appends a record for each track
 * that has a location; writing builds the same tree from the records and dumps it to a string.
 * Owning pointers free the document and the parser context on every return, while the node
 * pointers only borrow from the document.
 */
#include "common/xspf.h"

#include "common/encoding.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace zorv {

namespace {

constexpr const char* XSPF_NAMESPACE = "http://xspf.org/ns/0/";

// The type is tested as well as the name, since text and comment nodes sit among the elements. The
// name carries no prefix, and its namespace is not compared here.
bool Named(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

const xmlNode* Child(const xmlNode* parent, const char* name) {
    for (const xmlNode* n = parent->children; n; n = n->next)
        if (Named(n, name)) return n;
    return nullptr;
}

std::string TextOf(const xmlNode* node) {
    if (!node) return "";
    // libxml2 hands over an allocated copy, so it is copied into s before being freed.
    xmlChar* text = xmlNodeGetContent(node);
    std::string s = text ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    // Blanks around the text are the layout of the file, not its content.
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct ContextFree {
    void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};

} // namespace

bool ReadXspf(std::string_view bytes, std::vector<XspfTrack>& tracks, std::string& why) {
    std::unique_ptr<xmlParserCtxt, ContextFree> context(xmlNewParserCtxt());
    if (!context) {
        why = "there is not enough memory to read it";
        return false;
    }
    // No network, no external DTD, no entities expanded, nothing printed.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    std::unique_ptr<xmlDoc, DocFree> doc(xmlCtxtReadMemory(
        context.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, options));
    if (!doc) {
        // The error belongs to the context, which therefore has to live until its line number is
        // read.
        const xmlError* error = xmlCtxtGetLastError(context.get());
        char text[64];
        std::snprintf(text, sizeof text, "line %d", error ? error->line : 0);
        why = std::string("it is not well-formed XML (") + text + ")";
        return false;
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root || !Named(root, "playlist") || !root->ns ||
        std::strcmp(reinterpret_cast<const char*>(root->ns->href), XSPF_NAMESPACE) != 0) {
        why = "it is no XSPF playlist";
        return false;
    }
    // A playlist without this element succeeds and adds no tracks.
    const xmlNode* list = Child(root, "trackList");
    for (const xmlNode* n = list ? list->children : nullptr; n; n = n->next) {
        if (!Named(n, "track")) continue;
        XspfTrack track;
        track.location = TextOf(Child(n, "location"));
        if (track.location.empty()) continue;
        track.title = TextOf(Child(n, "title"));
        const std::string duration = TextOf(Child(n, "duration"));
        char* end = nullptr;
        long ms = std::strtol(duration.c_str(), &end, 10);
        // The text must be a whole non-negative number: "1500" gives 1500, "1500ms" and "-5" give
        // -1. The empty test is needed because strtol would turn a missing duration into 0.
        track.milliseconds = duration.empty() || *end || ms < 0 ? -1 : ms;
        tracks.push_back(std::move(track));
    }
    return true;
}

std::string WriteXspf(const std::vector<XspfTrack>& tracks) {
    std::unique_ptr<xmlDoc, DocFree> doc(xmlNewDoc(BAD_CAST "1.0"));
    xmlNode* root = xmlNewNode(nullptr, BAD_CAST "playlist");
    xmlDocSetRootElement(doc.get(), root);
    // Set before any child is added: children created with a null namespace take their parent's.
    xmlSetNs(root, xmlNewNs(root, BAD_CAST XSPF_NAMESPACE, nullptr));
    xmlNewProp(root, BAD_CAST "version", BAD_CAST "1");
    xmlNode* list = xmlNewChild(root, nullptr, BAD_CAST "trackList", nullptr);
    for (const XspfTrack& t : tracks) {
        xmlNode* track = xmlNewChild(list, nullptr, BAD_CAST "track", nullptr);
        // xmlNewTextChild escapes what XML would misread.
        xmlNewTextChild(track, nullptr, BAD_CAST "location", BAD_CAST t.location.c_str());
        if (!t.title.empty() && IsValidUtf8(t.title))
            xmlNewTextChild(track, nullptr, BAD_CAST "title", BAD_CAST t.title.c_str());
        // Zero is written as a length; a negative one leaves the element out, which reads back as
        // -1.
        if (t.milliseconds >= 0)
            xmlNewTextChild(track, nullptr, BAD_CAST "duration",
                            BAD_CAST std::to_string(t.milliseconds).c_str());
    }
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc.get(), &text, &size, "UTF-8", 1);
    std::string out = text ? std::string(reinterpret_cast<const char*>(text), size) : "";
    xmlFree(text);
    return out;
}

} // namespace zorv
