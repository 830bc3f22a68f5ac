#pragma once
// Holders of engine interface pointers.

#include "sx/sxexceptions.h"

#include <QString>

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

namespace SX {

// Owning holder: adopts a raw pointer without AddRef, releases it when dropped.
template <class T>
class ObjPtr {
public:
    ObjPtr() = default;
    ObjPtr(T* ptr) : m_ptr(ptr) {}
    ObjPtr(const ObjPtr& other) : m_ptr(other.m_ptr)
    {
        if (m_ptr)
            m_ptr->AddRef();
    }
    ObjPtr(ObjPtr&& other) noexcept : m_ptr(other.m_ptr) { other.m_ptr = nullptr; }
    ~ObjPtr()
    {
        if (m_ptr)
            m_ptr->Release();
    }
    ObjPtr& operator=(T* ptr)
    {
        if (ptr != m_ptr) {
            if (m_ptr)
                m_ptr->Release();
            m_ptr = ptr;
        }
        return *this;
    }
    ObjPtr& operator=(const ObjPtr& other)
    {
        if (this != &other) {
            if (other.m_ptr)
                other.m_ptr->AddRef();
            if (m_ptr)
                m_ptr->Release();
            m_ptr = other.m_ptr;
        }
        return *this;
    }
    ObjPtr& operator=(ObjPtr&& other) noexcept
    {
        if (this != &other) {
            if (m_ptr)
                m_ptr->Release();
            m_ptr = other.m_ptr;
            other.m_ptr = nullptr;
        }
        return *this;
    }
    bool operator==(const ObjPtr& other) const { return m_ptr == other.m_ptr; }
    bool operator!=(const ObjPtr& other) const { return m_ptr != other.m_ptr; }
    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    operator T*() const { return m_ptr; }
    bool isNull() const { return !m_ptr; }

private:
    T* m_ptr = nullptr;
};

// The demangled name of an interface type, for log texts.
template <class T>
QString interfaceName()
{
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status);
    const QString result = status == 0 && name ? QString::fromLatin1(name) : QString::fromLatin1(typeid(T).name());
    std::free(name);
    return result;
}

// Holder whose reference is given back only on request (release), guarded against the engine.
template <class T>
class SafePtr {
public:
    SafePtr() = default;
    SafePtr(T* ptr) : m_ptr(ptr) {}
    SafePtr(const SafePtr& other) : m_ptr(other.m_ptr)
    {
        if (m_ptr)
            m_ptr->AddRef();
    }
    // Moves hand the reference over, as the holder never releases on its own: a container that
    // relocates its elements (a growing QVector) keeps one reference per element, and a holder
    // assigned what a function returned keeps that one reference.
    SafePtr(SafePtr&& other) noexcept : m_ptr(other.m_ptr) { other.m_ptr = nullptr; }
    ~SafePtr() = default;
    SafePtr& operator=(T* ptr)
    {
        if (ptr != m_ptr) {
            release();
            m_ptr = ptr;
        }
        return *this;
    }
    SafePtr& operator=(const SafePtr& other)
    {
        if (this != &other && other.m_ptr != m_ptr) {
            if (other.m_ptr)
                other.m_ptr->AddRef();
            release();
            m_ptr = other.m_ptr;
        }
        return *this;
    }
    SafePtr& operator=(SafePtr&& other)
    {
        if (this != &other) {
            release();
            m_ptr = other.m_ptr;
            other.m_ptr = nullptr;
        }
        return *this;
    }

    // Gives the reference back inside the guard; false when the engine threw. The pointer stays.
    bool release()
    {
        if (!m_ptr)
            return true;
        T* ptr = m_ptr;
        return guarded(QStringLiteral("%1::Release()").arg(interfaceName<T>()), [ptr] { ptr->Release(); });
    }
    void clear() { m_ptr = nullptr; }

    bool operator==(const SafePtr& other) const { return m_ptr == other.m_ptr; }
    bool operator!=(const SafePtr& other) const { return m_ptr != other.m_ptr; }
    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    operator T*() const { return m_ptr; }
    bool isNull() const { return !m_ptr; }

private:
    T* m_ptr = nullptr;
};

} // namespace SX
