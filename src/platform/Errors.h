// Error types shared by every layer. Reading errors carry the system's own message text
// and travel up to the window (or tool command) that started the reading.
#pragma once

#include <stdexcept>
#include <string>

namespace gf {

// Base of every error Glintforge raises on purpose; what() is the text shown to the user.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A record value, trailer or list piece that is not a decimal 32-bit integer.
class ConvertError : public Error {
public:
    explicit ConvertError(const std::string& offendingText)
        : Error("'" + offendingText + "' is not a valid integer value") {}
};

// A list asked for an index it does not hold.
class ListIndexError : public Error {
public:
    explicit ListIndexError(long long index)
        : Error("List index out of bounds (" + std::to_string(index) + ")") {}
};

// A picture payload that its reader cannot decode; the text names the format.
class DecodeError : public Error {
public:
    using Error::Error;
};

// A show container whose layout cannot be honoured (a record too long, offsets outside the file).
class ContainerError : public Error {
public:
    using Error::Error;
};

} // namespace gf
