// The values that cross the link: each kind pushes its bytes onto a clipboard
// (link/comm_clipboard.h) and pops them back, with no type tag; a reader must pop
// the kinds the writer pushed, in reverse order. Texts cross as UTF-16LE.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class CCommClipboard;

class CSerializable {
  public:
    virtual ~CSerializable() = default;
    // Pops this value off the clipboard; false when it is not there whole.
    virtual bool read(CCommClipboard* clipboard) = 0;
    // Pushes this value; false when it does not fit.
    virtual bool write(CCommClipboard* clipboard) = 0;

    // The clipboard's push and pop; false for a null clipboard.
    static bool push_bytes(CCommClipboard* clipboard, const void* data, unsigned n);
    static bool pop_bytes(CCommClipboard* clipboard, void* data, unsigned n);
};

// One byte, 0 or 1; any byte other than 0 reads as true.
class CSerializableBool : public CSerializable {
  public:
    explicit CSerializableBool(bool value = false) : value_(value) {}
    bool read(CCommClipboard* clipboard) override;
    bool write(CCommClipboard* clipboard) override;
    bool get_value() const { return value_; }
    void set_value(bool value) { value_ = value; }

  private:
    bool value_;
};

// Four bytes, little-endian.
class CSerializableInt : public CSerializable {
  public:
    explicit CSerializableInt(int32_t value = 0) : value_(value) {}
    bool read(CCommClipboard* clipboard) override;
    bool write(CCommClipboard* clipboard) override;
    int32_t get_value() const { return value_; }
    void set_value(int32_t value) { value_ = value; }

  private:
    int32_t value_;
};

// The text with its NUL ((length + 1) x 2 bytes), then that byte count (4 bytes)
// on top. A string without text cannot be written. Reading refuses a count that is
// odd, below 2 or more than the stack holds, and a text that does not end with its
// NUL; the held text then stays as it was.
class CSerializableString : public CSerializable {
  public:
    // A copy of the text; null: no text.
    explicit CSerializableString(const char16_t* text = nullptr);
    explicit CSerializableString(std::u16string_view text) : text_(std::u16string(text)) {}
    bool read(CCommClipboard* clipboard) override;
    bool write(CCommClipboard* clipboard) override;

    bool has_value() const { return text_.has_value(); }
    // The text up to its first NUL; empty when there is none.
    const std::u16string& get_value() const;

  private:
    std::optional<std::u16string> text_;
};

// comm_write / comm_read: the value's write or read; false for a null value.
bool comm_write(CCommClipboard* clipboard, CSerializable* value);
bool comm_read(CCommClipboard* clipboard, CSerializable* value);
