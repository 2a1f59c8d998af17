// Builds little files byte by byte for the reader tests that make their fixtures in code.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <initializer_list>

namespace gf::test {

class ByteWriter {
public:
    ByteWriter& u8(int v) { d_.append(char(v & 0xFF)); return *this; }
    ByteWriter& u8s(std::initializer_list<int> vs) { for (int v : vs) u8(v); return *this; }
    ByteWriter& u16le(int v) { return u8(v).u8(v >> 8); }
    ByteWriter& u16be(int v) { return u8(v >> 8).u8(v); }
    ByteWriter& u32le(std::uint32_t v) { return u16le(int(v & 0xFFFF)).u16le(int(v >> 16)); }
    ByteWriter& u32be(std::uint32_t v) { return u16be(int(v >> 16)).u16be(int(v & 0xFFFF)); }
    ByteWriter& bytes(QByteArrayView b) { d_.append(b); return *this; }
    ByteWriter& zeros(qsizetype n) { d_.append(QByteArray(n, '\0')); return *this; }
    // Pads with zeros up to offset (no-op when already past it).
    ByteWriter& padTo(qsizetype offset) { if (d_.size() < offset) zeros(offset - d_.size()); return *this; }
    // Overwrites a value written earlier (for lengths known only later).
    void putU16be(qsizetype at, int v) { d_[at] = char(v >> 8); d_[at + 1] = char(v); }
    void putU32be(qsizetype at, std::uint32_t v) { for (int i = 0; i < 4; ++i) d_[at + i] = char(v >> (24 - 8 * i)); }
    void putU32le(qsizetype at, std::uint32_t v) { for (int i = 0; i < 4; ++i) d_[at + i] = char(v >> (8 * i)); }

    qsizetype size() const { return d_.size(); }
    const QByteArray& data() const { return d_; }
    QByteArray& data() { return d_; }

private:
    QByteArray d_;
};

} // namespace gf::test
