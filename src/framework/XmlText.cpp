/*
 * Parses a terminated copy of the text into the caller's document, which owns the element handed
 * back.
 */
#include "framework/XmlText.h"

#include <string>

const TiXmlElement* ParseXmlRoot(TiXmlDocument& doc, std::string_view text) {
    const std::string copy(text);  // the parser wants a terminated text
    doc.Parse(copy.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    if (doc.Error())
        return nullptr;
    return doc.FirstChildElement();
}
