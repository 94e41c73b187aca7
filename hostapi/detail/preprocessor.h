// Preprocessor helpers that expand the operation table (hostapi/operation_table.inc).
//
// A parameter of a row is a parenthesised tuple: (type, name) or (type, name, value-when-left-out). XT_PP_FOR_EACH
// applies a macro to every tuple of a list and separates the results with commas; the XT_PARAM_* macros turn one
// tuple into a declaration, a definition, a forwarded name or a documentation string.
#pragma once

// Rescans its argument 256 times, enough for the longest parameter list.
#define XT_PP_EXPAND(...) XT_PP_EXPAND4(XT_PP_EXPAND4(XT_PP_EXPAND4(XT_PP_EXPAND4(__VA_ARGS__))))
#define XT_PP_EXPAND4(...) XT_PP_EXPAND3(XT_PP_EXPAND3(XT_PP_EXPAND3(XT_PP_EXPAND3(__VA_ARGS__))))
#define XT_PP_EXPAND3(...) XT_PP_EXPAND2(XT_PP_EXPAND2(XT_PP_EXPAND2(XT_PP_EXPAND2(__VA_ARGS__))))
#define XT_PP_EXPAND2(...) XT_PP_EXPAND1(XT_PP_EXPAND1(XT_PP_EXPAND1(XT_PP_EXPAND1(__VA_ARGS__))))
#define XT_PP_EXPAND1(...) __VA_ARGS__

#define XT_PP_PARENS ()
// XT_PP_FOR_EACH(m, a, b, c) -> m(a), m(b), m(c); nothing for an empty list.
#define XT_PP_FOR_EACH(macro, ...) __VA_OPT__(XT_PP_EXPAND(XT_PP_FOR_EACH_STEP(macro, __VA_ARGS__)))
#define XT_PP_FOR_EACH_STEP(macro, first, ...) \
  macro(first) __VA_OPT__(, XT_PP_FOR_EACH_AGAIN XT_PP_PARENS(macro, __VA_ARGS__))
#define XT_PP_FOR_EACH_AGAIN() XT_PP_FOR_EACH_STEP

// One parameter tuple as a declaration with its default, as a definition, as its name, as documentation.
#define XT_PARAM_DECLARE(tuple) XT_PARAM_DECLARE_ tuple
#define XT_PARAM_DECLARE_(type, name, ...) type name __VA_OPT__(= __VA_ARGS__)
#define XT_PARAM_DEFINE(tuple) XT_PARAM_DEFINE_ tuple
#define XT_PARAM_DEFINE_(type, name, ...) type name
#define XT_PARAM_NAME(tuple) XT_PARAM_NAME_ tuple
#define XT_PARAM_NAME_(type, name, ...) name
#define XT_PARAM_DOC(tuple) XT_PARAM_DOC_ tuple
#define XT_PARAM_DOC_(type, name, ...) #type " " #name __VA_OPT__(" = " #__VA_ARGS__)
