/*
 * Assembles a profile file as XML text in memory and returns it; storing it is up to the caller.
 * The two public functions check the number of LUTs and choose the attributes property, and packet
 * writes everything else. Any rejected input throws, so a partial packet is never returned.
 */
#include "tools/profile_tool/ProfileFileWriter.h"

#include "profiles/Base64.h"

#include <cctype>
#include <stdexcept>

namespace lumivant::tools {
namespace {

std::string escapeXml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Reads the source one character at a time, so the ampersands it inserts are not escaped
    // again. UTF-8 multi-byte characters match no case and pass unchanged.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

void requireXmlName(const std::string& name) {
    // The empty test must come first, as it guards name[0]. The casts matter because isalpha and
    // isalnum are undefined for negative char values.
    bool valid = !name.empty() && (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_');
    for (char c : name) {
        valid = valid && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.');
    }
    if (!valid) {
        throw std::invalid_argument("not an attribute name: " + name);
    }
}

std::string packet(const char* attributesProperty, const ProfileFileContents& contents, const ByteVector& key) {
    const PayloadCodec codec(key);
    std::string xml;
    xml += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
    xml += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n";
    xml += " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
    xml += "  <rdf:Description rdf:about=\"\" xmlns:Lumivant=\"http://ns.lumivant.app/profile/1.0/\">\n";
    xml += std::string("   <Lumivant:") + attributesProperty + ">\n    <rdf:Seq>\n     <rdf:li rdf:parseType=\"Resource\">\n";
    for (const auto& [name, value] : contents.attributes) {
        // The name goes into the tags unescaped, so it is checked rather than converted. A colon
        // is refused too, since the rdf prefix is added here.
        requireXmlName(name);
        xml += "      <rdf:" + name + ">" + escapeXml(value) + "</rdf:" + name + ">\n";
    }
    xml += std::string("     </rdf:li>\n    </rdf:Seq>\n   </Lumivant:") + attributesProperty + ">\n";
    // Without LUTs the whole property is left out instead of writing an empty sequence.
    if (!contents.luts.empty()) {
        xml += "   <Lumivant:mlutClutList.undo>\n    <rdf:Seq>\n     <rdf:li rdf:parseType=\"Resource\">\n";
        xml += "      <rdf:clutList>\n       <rdf:Seq>\n";
        for (const auto& lut : contents.luts) {
            // Base64 makes the encoded bytes fit for XML text and needs no escaping. The list
            // order is kept, because the items carry no exposure label.
            xml += "        <rdf:li xml:lang=\"x-default\">" + base64_encode(codec.encode(lut)) + "</rdf:li>\n";
        }
        xml += "       </rdf:Seq>\n      </rdf:clutList>\n     </rdf:li>\n    </rdf:Seq>\n   </Lumivant:mlutClutList.undo>\n";
    }
    xml += "  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>\n";
    return xml;
}

} // namespace

std::string writeFilmProfilePacket(const ProfileFileContents& contents, const ByteVector& key) {
    // Fewer than three LUTs, even none, are accepted.
    if (contents.luts.size() > 3) {
        throw std::invalid_argument("a film profile holds at most three LUTs");
    }
    return packet("mlutAttributes.undo", contents, key);
}

std::string writeCameraProfilePacket(const ProfileFileContents& contents, const ByteVector& key) {
    if (contents.luts.size() > 1) {
        throw std::invalid_argument("a camera profile holds one LUT");
    }
    // Only the attributes property differs from a film profile; the LUT goes under the same list
    // property.
    return packet("clutAttributes.undo", contents, key);
}

} // namespace lumivant::tools
