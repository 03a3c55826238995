#include "Platform/HidReportDescriptor.h"

#include <algorithm>
#include <map>
#include <optional>

namespace
{
// Item types and the tags this reader needs (HID 1.11, 6.2.2).
enum : uint8_t
{
    TYPE_MAIN = 0,
    TYPE_GLOBAL = 1,
    TYPE_LOCAL = 2,

    MAIN_INPUT = 0x8,
    MAIN_OUTPUT = 0x9,
    MAIN_COLLECTION = 0xA,
    MAIN_FEATURE = 0xB,
    MAIN_END_COLLECTION = 0xC,

    GLOBAL_USAGE_PAGE = 0x0,
    GLOBAL_REPORT_SIZE = 0x7,
    GLOBAL_REPORT_ID = 0x8,
    GLOBAL_REPORT_COUNT = 0x9,
    GLOBAL_PUSH = 0xA,
    GLOBAL_POP = 0xB,

    LOCAL_USAGE = 0x0,

    LONG_ITEM_PREFIX = 0xFE
};

// More pushed global states than any real device uses (Linux allows 4).
constexpr size_t MAX_PUSHED = 16;
// Beyond this a report's size is only "too large".
constexpr uint64_t MAX_REPORT_BITS = uint64_t(1) << 40;

struct Item
{
    uint8_t type;
    uint8_t tag;
    uint8_t size; // bytes of data: 0, 1, 2 or 4
    uint32_t data;
};

struct GlobalState
{
    uint32_t usagePage = 0;
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint32_t reportId = 0;
};

// The top-level collection being read: its usage and the bits of each of its
// reports, by report ID.
struct OpenCollection
{
    HidCollection collection;
    std::map<uint32_t, uint64_t> inputBits;
    std::map<uint32_t, uint64_t> outputBits;

    void addReportItem(uint8_t tag, const GlobalState& global)
    {
        if (global.reportId != 0)
            collection.numberedReports = true;
        auto* bits = tag == MAIN_INPUT ? &inputBits : tag == MAIN_OUTPUT ? &outputBits : nullptr;
        if (bits == nullptr)
            return;
        auto& total = (*bits)[global.reportId];
        total = std::min(MAX_REPORT_BITS, total + uint64_t(global.reportSize) * global.reportCount);
    }

    HidCollection close() const
    {
        HidCollection closed = collection;
        closed.inputReportSize = largestInBytes(inputBits);
        closed.outputReportSize = largestInBytes(outputBits);
        return closed;
    }

    static uint32_t largestInBytes(const std::map<uint32_t, uint64_t>& bits)
    {
        uint64_t largest = 0;
        for (const auto& [id, count] : bits)
            largest = std::max(largest, count);
        return (uint32_t) std::min<uint64_t>(UINT32_MAX, (largest + 7) / 8);
    }
};

// The item at `position`, which then moves past it; nothing when the item
// runs past the end.  Long items (never used for anything this reader
// needs) are skipped and come back with type 3.
std::optional<Item> nextItem(const uint8_t* descriptor, size_t length, size_t& position)
{
    const uint8_t prefix = descriptor[position];
    if (prefix == LONG_ITEM_PREFIX)
    {
        if (length - position < 3 || length - position - 3 < descriptor[position + 1])
            return std::nullopt;
        position += 3 + size_t(descriptor[position + 1]);
        return Item { 3, 0, 0, 0 };
    }

    const uint8_t size = (prefix & 0x03) == 3 ? 4 : (prefix & 0x03);
    if (length - position - 1 < size)
        return std::nullopt;
    uint32_t data = 0;
    for (uint8_t i = 0; i < size; ++i)
        data |= uint32_t(descriptor[position + 1 + i]) << (8 * i);
    position += 1 + size_t(size);
    return Item { uint8_t((prefix >> 2) & 0x03), uint8_t(prefix >> 4), size, data };
}

// The reader's state between items.
class Reader
{
public:
    // False when the descriptor is malformed.
    bool read(const Item& item)
    {
        switch (item.type)
        {
            case TYPE_MAIN: return readMain(item);
            case TYPE_GLOBAL: return readGlobal(item);
            case TYPE_LOCAL: readLocal(item); return true;
            default: return true;
        }
    }

    bool complete() const { return m_depth == 0; }
    const std::vector<HidCollection>& collections() const { return m_collections; }

private:
    bool readMain(const Item& item)
    {
        bool wellFormed = true;
        if (item.tag == MAIN_COLLECTION)
            openCollection();
        else if (item.tag == MAIN_END_COLLECTION)
            wellFormed = closeCollection();
        else if (m_depth > 0)
            m_open.addReportItem(item.tag, m_global);
        // Local items describe the main item that follows them, and only it.
        m_usage.reset();
        return wellFormed;
    }

    void openCollection()
    {
        if (m_depth++ > 0)
            return;
        m_open = OpenCollection();
        // A four-byte usage names its page itself; a shorter one is on the
        // page in effect.
        const auto usage = m_usage.value_or(Item { TYPE_LOCAL, LOCAL_USAGE, 0, 0 });
        m_open.collection.usagePage = uint16_t(usage.size == 4 ? usage.data >> 16 : m_global.usagePage);
        m_open.collection.usage = uint16_t(usage.data);
    }

    bool closeCollection()
    {
        if (m_depth == 0)
            return false;
        if (--m_depth == 0)
            m_collections.push_back(m_open.close());
        return true;
    }

    bool readGlobal(const Item& item)
    {
        switch (item.tag)
        {
            case GLOBAL_USAGE_PAGE: m_global.usagePage = item.data; return true;
            case GLOBAL_REPORT_SIZE: m_global.reportSize = item.data; return true;
            case GLOBAL_REPORT_COUNT: m_global.reportCount = item.data; return true;
            // Report ID 0 is reserved: no device may number a report so.
            case GLOBAL_REPORT_ID: m_global.reportId = item.data; return item.data != 0;
            case GLOBAL_PUSH:
                m_pushed.push_back(m_global);
                return m_pushed.size() <= MAX_PUSHED;
            case GLOBAL_POP:
                if (m_pushed.empty())
                    return false;
                m_global = m_pushed.back();
                m_pushed.pop_back();
                return true;
            default: return true;
        }
    }

    void readLocal(const Item& item)
    {
        // A collection's usage is the first one given for it.
        if (item.tag == LOCAL_USAGE && !m_usage.has_value())
            m_usage = item;
    }

    GlobalState m_global;
    std::vector<GlobalState> m_pushed;
    std::optional<Item> m_usage;
    size_t m_depth = 0;
    OpenCollection m_open;
    std::vector<HidCollection> m_collections;
};
} // namespace

std::vector<HidCollection> HidReportDescriptor::topLevelCollections(const uint8_t* descriptor, size_t length)
{
    if (descriptor == nullptr)
        return {};

    Reader reader;
    for (size_t position = 0; position < length;)
    {
        const auto item = nextItem(descriptor, length, position);
        if (!item.has_value() || !reader.read(*item))
            return {};
    }
    return reader.complete() ? reader.collections() : std::vector<HidCollection> {};
}
