#pragma once
// One element as one JSON object, the form authors read it in
// (tessera-markdown) and tests print it in.

#include "markdown/Parser.h"

#include <ostream>
#include <string>

namespace Tessera {

// {"Type":"ListItem","Content":"...","LinkUrl":null,"Level":1,"ListType":0,"Count":2}
// with exactly these keys in this order; absent strings are null.
std::string ToJson(const Parser::Element& element);

std::ostream& operator<<(std::ostream& out, const Parser::Element& element);

}  // namespace Tessera
