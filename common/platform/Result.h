#pragma once
// The result of an operation whose failure is not an exception: a value, or an error code with
// its text. Codes are system error codes (SysErrors.h) or a caller's own codes; the text says
// what failed, on which file, in words a person can read.

#include <QString>

#include <utility>
#include <variant>

struct TError
{
    int Code = 0;
    QString Text;
};

template <typename T>
class [[nodiscard]] TResult
{
public:
    TResult(const T& Value) : FData(std::in_place_index<0>, Value) {}
    TResult(T&& Value) : FData(std::in_place_index<0>, std::move(Value)) {}
    TResult(TError Error) : FData(std::in_place_index<1>, std::move(Error)) {}

    bool Ok() const { return FData.index() == 0; }
    explicit operator bool() const { return Ok(); }

    const T& Value() const& { return std::get<0>(FData); }
    T& Value() & { return std::get<0>(FData); }
    T&& Value() && { return std::get<0>(std::move(FData)); }
    const T& operator*() const& { return Value(); }
    const T* operator->() const { return &Value(); }
    T ValueOr(T Fallback) const { return Ok() ? Value() : std::move(Fallback); }

    const TError& Error() const { return std::get<1>(FData); }
    int Code() const { return Ok() ? 0 : Error().Code; }
    QString Text() const { return Ok() ? QString() : Error().Text; }

private:
    std::variant<T, TError> FData;
};

template <>
class [[nodiscard]] TResult<void>
{
public:
    TResult() = default;
    TResult(TError Error) : FError(std::move(Error)), FFailed(true) {}

    bool Ok() const { return !FFailed; }
    explicit operator bool() const { return Ok(); }

    const TError& Error() const { return FError; }
    int Code() const { return FFailed ? FError.Code : 0; }
    QString Text() const { return FError.Text; }

private:
    TError FError;
    bool FFailed = false;
};

using TStatus = TResult<void>;
