#pragma once

namespace NVirdak {
namespace NLibQ7Plc {

// Root of the controller library's classes: a type name that can be asked for at run time
// without RTTI, and a printf-style trace to standard output.
class CBaseClass
{
public:
    CBaseClass() = default;
    CBaseClass(const CBaseClass&) = default;
    CBaseClass& operator=(const CBaseClass&) = default;

    virtual const char* szGetTypeName() const;
    // True for the class's own type name, that of any base class, and a null or empty name.
    virtual bool bIsOfType(const char* name) const;
    virtual ~CBaseClass();
    // Writes "Q7: " and the formatted text (at most 255 characters) as one line to stdout.
    virtual void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // `arguments` points to a va_list; the list itself is left unconsumed for the caller.
    virtual void PrintVaList(const char* format, void* arguments);
};

} // namespace NLibQ7Plc
} // namespace NVirdak
