#pragma once
// Every table of upward links (a struct of std::function members or plain function pointers that
// an upper layer's install function fills) declares itself here, once, beside its declaration:
//
//   CLIENT_LINK_TABLE(PetStatusLinkSet, PetStatusLinks(), refreshQuickSlots, personalShopBusy, ...)
//
// names the table, the expression that reaches the installed table, and every slot. A slot added
// to the struct and left out of the list does not compile (the listed slots must make up the
// whole struct), so the walk below sees every slot of every table the client links.
//
// The walk is what the composition test runs over the installed client: each slot is either
// filled by its owner or named there, with its reason, as a default that is the real behaviour.
#include <string>
#include <utility>
#include <vector>

namespace linktables {

struct Slot {
    std::string name;
    bool filled;
};

// One registered table: its declared type's name and a walk that reads every slot of the
// installed table as it stands at the call.
struct Table {
    const char* name;
    std::vector<Slot> (*walk)();
};

inline std::vector<Table>& Tables() {
    static std::vector<Table> tables;
    return tables;
}

inline bool Register(const Table& table) {
    Tables().push_back(table);
    return true;
}

// A link is called only when its owner has filled it: Run does nothing for an empty one, Ask
// gives the fallback in its place.
template <class F, class... A>
void Run(const F& f, A&&... a) {
    if (f)
        f(std::forward<A>(a)...);
}

template <class R, class F, class... A>
R Ask(const F& f, R fallback, A&&... a) {
    return f ? static_cast<R>(f(std::forward<A>(a)...)) : fallback;
}

}  // namespace linktables

// A for-each over up to 256 arguments (C++20 __VA_OPT__).
#define CLIENT_LT_PARENS ()
#define CLIENT_LT_EXPAND(...) CLIENT_LT_EXPAND4(CLIENT_LT_EXPAND4(CLIENT_LT_EXPAND4(CLIENT_LT_EXPAND4(__VA_ARGS__))))
#define CLIENT_LT_EXPAND4(...) CLIENT_LT_EXPAND3(CLIENT_LT_EXPAND3(CLIENT_LT_EXPAND3(CLIENT_LT_EXPAND3(__VA_ARGS__))))
#define CLIENT_LT_EXPAND3(...) CLIENT_LT_EXPAND2(CLIENT_LT_EXPAND2(CLIENT_LT_EXPAND2(CLIENT_LT_EXPAND2(__VA_ARGS__))))
#define CLIENT_LT_EXPAND2(...) CLIENT_LT_EXPAND1(CLIENT_LT_EXPAND1(CLIENT_LT_EXPAND1(CLIENT_LT_EXPAND1(__VA_ARGS__))))
#define CLIENT_LT_EXPAND1(...) __VA_ARGS__
#define CLIENT_LT_FOR_EACH(macro, T, ...) \
    __VA_OPT__(CLIENT_LT_EXPAND(CLIENT_LT_FOR_EACH_HELPER(macro, T, __VA_ARGS__)))
#define CLIENT_LT_FOR_EACH_HELPER(macro, T, a1, ...) \
    macro(T, a1) __VA_OPT__(CLIENT_LT_FOR_EACH_AGAIN CLIENT_LT_PARENS(macro, T, __VA_ARGS__))
#define CLIENT_LT_FOR_EACH_AGAIN() CLIENT_LT_FOR_EACH_HELPER

#define CLIENT_LT_SLOT(T, m) ::linktables::Slot{#m, static_cast<bool>(table_.m)},
#define CLIENT_LT_SIZE(T, m) sizeof(std::declval<T&>().m) +

// Type: the table's struct (unqualified, declared in the enclosing namespace); instance: an
// expression naming the installed table; then every slot, nested ones as `part.slot`.
#define CLIENT_LINK_TABLE(Type, instance, ...)                                                  \
    static_assert((CLIENT_LT_FOR_EACH(CLIENT_LT_SIZE, Type, __VA_ARGS__) 0) == sizeof(Type), \
                  #Type ": a slot is missing from its link-table list");                      \
    inline const bool client_link_table_##Type = ::linktables::Register(                      \
        {#Type, +[]() {                                                                       \
             const auto& table_ = (instance);                                                 \
             return std::vector<::linktables::Slot>{                                         \
                 CLIENT_LT_FOR_EACH(CLIENT_LT_SLOT, Type, __VA_ARGS__)};                      \
         }})
