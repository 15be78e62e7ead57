// The translation unit that GoogleTest's precompiled header is built from;
// the tests reuse it.
