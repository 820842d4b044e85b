#pragma once
// Text inside an XML 1.0 document (the JUnit report), well-formed whatever it holds: test names
// and messages come from test files and the plug-in's log, in any bytes.
//
// Bytes that are not well-formed UTF-8 become U+FFFD, one each. Characters XML 1.0 cannot hold
// at all are written as visible escapes in readableText's form: \xHH for a C0 control other than
// tab, line feed and carriage return, \uFFFE and \uFFFF. The markup characters are entities.

#include <string>

namespace korvahost {

// For an element's text: tab and line feed as they are, a carriage return as &#13; (a reader
// would turn a CR LF into one line feed).
std::string xmlContent(const std::string& text);

// For an attribute value in double quotes: tab, line feed and carriage return as character
// references, since a reader turns each of them, as written, into a blank.
std::string xmlAttribute(const std::string& text);

}  // namespace korvahost
