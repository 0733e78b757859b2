#pragma once
// Reading the XML data texts (set items, map points, warp lists) the same way everywhere.
#include <string_view>

#include <tinyxml.h>

// Parses the text, in the data files' legacy encoding, into the document: its first element,
// else null when the text does not parse or holds none.
const TiXmlElement* ParseXmlRoot(TiXmlDocument& doc, std::string_view text);
