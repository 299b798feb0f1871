#pragma once

#include "StringCi.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace NVirdak {
namespace NLibQ7Plc {

void FileRead(std::istream* stream, void* buffer, unsigned size);
void WriteUint16(std::ostream* stream, std::uint16_t value);
std::uint16_t uiReadUint16(std::istream* stream);

// An ordered list of owned IOs or axes. The destructor leaves the entries alone (their owner,
// the trace, calls DeleteAll).
template <typename T>
class CScopelixQ5List : public std::vector<T*>
{
public:
    CScopelixQ5List() = default;
    CScopelixQ5List(const CScopelixQ5List&) = delete;
    virtual ~CScopelixQ5List() = default;

    // Deletes the own entries, then appends a copy of every entry of the other list.
    virtual CScopelixQ5List& operator=(const CScopelixQ5List& other)
    {
        if (this == &other)
            return *this;
        DeleteAll();
        for (const T* entry : other)
            this->push_back(new T(*entry));
        return *this;
    }

    // Entry k gets the Q5 name number k, so that the short names of the header stay distinct.
    virtual void CreateQ5Names()
    {
        for (std::size_t k = 0; k < this->size(); ++k)
            (*this)[k]->pstrGetName()->SetQ5NameNumber(static_cast<unsigned long>(k));
    }

    virtual T* poGetEntry(const std::string& name) const
    {
        for (T* entry : *this) {
            if (bCompareNoCase(entry->strGetName(), name))
                return entry;
        }
        return nullptr;
    }

    virtual void DeleteAll()
    {
        for (T* entry : *this)
            delete entry;
        this->clear();
    }

    virtual void WriteHeader(std::ostream* stream) const
    {
        WriteUint16(stream, static_cast<std::uint16_t>(this->size()));
        for (const T* entry : *this)
            entry->WriteHeader(stream);
    }

    virtual void WriteSample(std::ostream* stream, unsigned index) const
    {
        for (const T* entry : *this)
            entry->WriteSample(index, stream);
    }

    virtual void WriteCompleteNames(std::ostream* stream) const
    {
        for (const T* entry : *this)
            entry->strGetName().WriteCompleteName(stream);
    }

    // Reads the entry count and the headers; every entry gets `samples` zero samples.
    virtual void ReadHeader(std::istream* stream, unsigned samples)
    {
        const unsigned count = uiReadUint16(stream);
        for (unsigned k = 0; k < count; ++k) {
            std::unique_ptr<T> entry(new T());
            entry->SetSamples(samples);
            entry->ReadHeader(stream);
            this->push_back(entry.release());
        }
    }

    virtual void ReadSample(std::istream* stream, unsigned index)
    {
        for (T* entry : *this)
            entry->ReadSample(index, stream);
    }

    virtual void ReadCompleteNames(std::istream* stream)
    {
        for (T* entry : *this)
            entry->pstrGetName()->ReadCompleteName(stream);
    }

    // The smallest sample count of the entries; 2^32 - 1 for an empty list.
    unsigned uiGetSamples() const
    {
        unsigned samples = 0xFFFFFFFFu;
        for (const T* entry : *this) {
            if (entry->uiGetSamples() < samples)
                samples = entry->uiGetSamples();
        }
        return samples;
    }

    static bool bCompareNoCase(const std::string& a, const std::string& b)
    {
        return NLibQ7Plc::bCompareNoCase(a, b);
    }
    static int strcicmp(const char* a, const char* b) { return NLibQ7Plc::strcicmp(a, b); }
};

} // namespace NLibQ7Plc
} // namespace NVirdak
