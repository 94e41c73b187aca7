/*
 * The contract between the 青柚 host and a plugin: the export, the callbacks, the event records, the host-visible
 * block forms and the calling convention. Both the plugin (星糖 and any other plugin built on this SDK) and the
 * substitute host include this header and nothing else of each other. It is plain C so that host authors can use it.
 *
 * docs/host-contract.md explains every item for plugin and host authors.
 */
#ifndef XINGTANG_HOST_CONTRACT_H
#define XINGTANG_HOST_CONTRACT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define XT_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define XT_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* ------------------------------------------------------------------------------------------------------------------
 * Calling convention and address width
 * ------------------------------------------------------------------------------------------------------------------
 * XT_HOST_CALL is stdcall on 32-bit x86 (the export, every callback, every host API function) and the platform's
 * only convention on x86_64. Addresses are uintptr_t: on i686 the low 32 bits of a described address, on x86_64 the
 * full width (the JSON integers then hold 64-bit addresses). */
#if defined(__i386__) || defined(_M_IX86)
#define XT_HOST_CALL __attribute__((stdcall))
#define XT_RECORDS_I686 1
#else
#define XT_HOST_CALL
#define XT_RECORDS_I686 0
#endif

/* ------------------------------------------------------------------------------------------------------------------
 * The export
 * ------------------------------------------------------------------------------------------------------------------
 * The plugin exports one function, 初始化 (API description Text, PluginKey Text) -> plugin-information Text.
 * On Windows its name is spelled in code page 936 (the bytes B3 F5 CA BC BB AF), undecorated, found by
 * GetProcAddress under those bytes. On Linux the symbol carries the UTF-8 spelling, found by dlsym.
 * The returned Text belongs to the plugin and stays valid until the next call or until the plugin is unloaded. */
#define XT_EXPORT_NAME_CP936 "\xB3\xF5\xCA\xBC\xBB\xAF"
#define XT_EXPORT_NAME_UTF8 "\xE5\x88\x9D\xE5\xA7\x8B\xE5\x8C\x96"
#if defined(_WIN32)
#define XT_EXPORT_NAME XT_EXPORT_NAME_CP936
#else
#define XT_EXPORT_NAME XT_EXPORT_NAME_UTF8
#endif

typedef const char*(XT_HOST_CALL* XtInitialiseFunction)(const char* apiDescription, const char* pluginKey);

/* ------------------------------------------------------------------------------------------------------------------
 * Host-visible value forms
 * ------------------------------------------------------------------------------------------------------------------
 * Text:   pointer to a zero-terminated byte string in code page 936. Towards the host never null (an empty Text is a
 *         pointer to an empty string); from the host null counts as empty.
 * Bytes:  pointer to a block {int32 1, int32 n, n bytes}; the empty Bytes is the block {1, 0}. From the host null
 *         counts as empty, and so does a negative length.
 * Array:  pointer to a block {int32 d, int32 size[d], slots}; the slot count is the product of the sizes; a Text or
 *         record element is a pointer in its slot, an int64 element an 8-byte slot. The empty array is {1, 0}.
 *
 * Blocks that the host stores through an address argument (Texts, Bytes, arrays, records) are allocated by the host
 * with HeapAlloc(GetProcessHeap(), 0, n) on Windows and malloc on Linux; the plugin releases them with HeapFree on
 * the process heap or free. Blocks the plugin stores back into such variables come from the same allocator.
 *
 * Variables passed by address (&Text, &Bytes, &array, &record): the variable holds a pointer to a block of that
 * allocator, or null for the empty value. The host may read it; when it stores a new value it first releases the
 * block the variable held (null: nothing), so the variable always owns exactly one block. */
typedef struct XtBytesBlock {
  int32_t one;    /* always 1 */
  int32_t length; /* number of data bytes that follow */
  /* unsigned char data[length] follows */
} XtBytesBlock;
XT_STATIC_ASSERT(sizeof(XtBytesBlock) == 8, "Bytes block header is two int32");

typedef struct XtArrayBlockHeader {
  int32_t dimensions; /* d, followed by d int32 sizes, then the slots */
} XtArrayBlockHeader;

/* ------------------------------------------------------------------------------------------------------------------
 * Events: one table of the callbacks, one table of fields per event record
 * ------------------------------------------------------------------------------------------------------------------
 * Everything about an event is said once, in the rows below, and made from them: the record types, their offset
 * checks, the callback types and the keys here; the plugin's trampolines, handlers, record copies and information
 * builder, and the substitute host's records and delivery, by the code that includes this header.
 *
 * XT_EVENT_TABLE(RECORD_EVENT, PLAIN_EVENT): one row per callback the host calls, in the order 星糖's information
 * reply lists them.
 *   RECORD_EVENT(Name, name, Registration, key, Record, i686Size, x64Size, FIELDS)
 *   PLAIN_EVENT(Name, name, Registration, key)
 *     Name          the event: the plugin's handler is On<Name>, the callback type Xt<Name>Callback
 *     name          the same word in lowerCamel, as logs and scenario files write it
 *     Registration  what the plugin-information builder calls it: Set<Registration>Callback
 *     key           the member of the plugin-information reply that holds the callback's address
 *     Record        the record the callback receives a pointer to, its size on i686 and on x86_64, and its field
 *                   table
 *   A plain event's callback takes no argument.
 * XT_UNCALLED_CALLBACK_TABLE(UNCALLED): the callback members a plugin may set that the host never calls.
 *   UNCALLED(Registration, key)
 *
 * The host owns each record for the duration of the callback; the plugin copies it before reading and never writes
 * it. On i686 the layouts are the documented packed 32-bit layouts (packed to 4: the MS ABI would otherwise align the
 * group message's last int64 to 112). On x86_64 the same fields in the same order, each pointer 8 bytes, natural
 * alignment.
 *
 * A field table: FIELDS(FIELD, X) expands FIELD(X, kind, name, width, i686Offset, x64Offset) for each field, in
 * offset order; X is whatever the caller passes through (the record type, say).
 *   kind   INT64 or INT32 (signed), TEXT (const char*: code page 936, null counts as empty), BYTES (const
 *          XtBytesBlock*, null counts as empty) or PLAIN (width bytes a plugin copies as they are and never reads)
 *   width  the field's bytes on i686
 *   A field the contract gives a meaning is named by it (senderAccount, messageContent); every other one is named by
 *   its kind and its i686 offset (text32: a Text at 32, plain40: bytes at 40), since the host gives it no meaning
 *   this system knows. */
#define XT_GROUP_MESSAGE_FIELDS(FIELD, X)                                                                                 \
  FIELD(X, INT64, senderAccount, 8, 0, 0)     /* the account that sent the message */                                    \
  FIELD(X, INT64, botAccount, 8, 8, 8)        /* the bot account that received it */                                     \
  FIELD(X, PLAIN, plain16, 8, 16, 16)                                                                                     \
  FIELD(X, INT64, groupNumber, 8, 24, 24)     /* the group it came from */                                               \
  FIELD(X, TEXT, text32, 4, 32, 32)                                                                                       \
  FIELD(X, TEXT, text36, 4, 36, 40)                                                                                       \
  FIELD(X, PLAIN, plain40, 32, 40, 48)                                                                                    \
  FIELD(X, TEXT, text72, 4, 72, 80)                                                                                       \
  FIELD(X, TEXT, messageContent, 4, 76, 88)   /* the message text */                                                     \
  FIELD(X, TEXT, text80, 4, 80, 96)                                                                                       \
  FIELD(X, PLAIN, plain84, 12, 84, 104)                                                                                   \
  FIELD(X, TEXT, text96, 4, 96, 120)                                                                                      \
  FIELD(X, BYTES, bytes100, 4, 100, 128)                                                                                  \
  FIELD(X, TEXT, text104, 4, 104, 136)                                                                                    \
  FIELD(X, INT64, compareAccount, 8, 108, 144) /* an account whose messages a responder ignores, like the bot's own */   \
  FIELD(X, PLAIN, plain116, 4, 116, 152)

#define XT_PRIVATE_MESSAGE_FIELDS(FIELD, X)                                                                               \
  FIELD(X, INT64, firstAccount, 8, 0, 0)                                                                                  \
  FIELD(X, INT64, secondAccount, 8, 8, 8)     /* the same as firstAccount for a message of the account's own */          \
  FIELD(X, PLAIN, plain16, 52, 16, 16)                                                                                    \
  FIELD(X, TEXT, text68, 4, 68, 72)                                                                                       \
  FIELD(X, PLAIN, plain72, 4, 72, 80)                                                                                     \
  FIELD(X, INT32, typeCode, 4, 76, 84)        /* the kind of private message, in the host's numbering */                 \
  FIELD(X, PLAIN, plain80, 4, 80, 88)                                                                                     \
  FIELD(X, INT32, subtypeCode, 4, 84, 92)     /* tells the kinds of type 141 apart */                                    \
  FIELD(X, PLAIN, plain88, 4, 88, 96)                                                                                     \
  FIELD(X, BYTES, bytes92, 4, 92, 104)                                                                                    \
  FIELD(X, PLAIN, plain96, 4, 96, 112)                                                                                    \
  FIELD(X, PLAIN, plain100, 4, 100, 116)                                                                                  \
  FIELD(X, TEXT, text104, 4, 104, 120)                                                                                    \
  FIELD(X, TEXT, text108, 4, 108, 128)                                                                                    \
  FIELD(X, BYTES, bytes112, 4, 112, 136)                                                                                  \
  FIELD(X, TEXT, text116, 4, 116, 144)                                                                                    \
  FIELD(X, PLAIN, plain120, 4, 120, 152)                                                                                  \
  FIELD(X, PLAIN, plain124, 4, 124, 156)

#define XT_FRAMEWORK_EVENT_FIELDS(FIELD, X)                                                                               \
  FIELD(X, PLAIN, plain0, 44, 0, 0)                                                                                       \
  FIELD(X, TEXT, text44, 4, 44, 48)                                                                                       \
  FIELD(X, TEXT, text48, 4, 48, 56)                                                                                       \
  FIELD(X, TEXT, text52, 4, 52, 64)                                                                                       \
  FIELD(X, TEXT, text56, 4, 56, 72)                                                                                       \
  FIELD(X, INT32, eventType, 4, 60, 80)       /* the event's code, in the host's numbering */                            \
  FIELD(X, PLAIN, plain64, 4, 64, 84)

#define XT_EVENT_TABLE(RECORD_EVENT, PLAIN_EVENT)                                                                      \
  RECORD_EVENT(GroupMessage, groupMessage, GroupMessage, "groupmsaddres", XtGroupMessageEvent, 120, 160,               \
               XT_GROUP_MESSAGE_FIELDS)                                                                                \
  RECORD_EVENT(PrivateMessage, privateMessage, FriendMessage, "friendmsaddres", XtPrivateMessageEvent, 128, 160,       \
               XT_PRIVATE_MESSAGE_FIELDS)                                                                              \
  PLAIN_EVENT(Settings, settings, Settings, "setproaddres")                                                            \
  RECORD_EVENT(FrameworkEvent, frameworkEvent, Event, "eventmsaddres", XtFrameworkEvent, 68, 88,                       \
               XT_FRAMEWORK_EVENT_FIELDS)                                                                              \
  PLAIN_EVENT(Enable, enable, Enable, "useproaddres")                                                                  \
  PLAIN_EVENT(Disable, disable, Disable, "banproaddres")

#define XT_UNCALLED_CALLBACK_TABLE(UNCALLED)                                                                           \
  UNCALLED(GetTicket, "getticketaddres")                                                                               \
  UNCALLED(GetVerifyCode, "getvefcodeaddres")                                                                          \
  UNCALLED(UnitPro, "unitproaddres")

/* What the tables make here: the record types, */
#define XT_FIELD_DECLARE_INT64(name, width) int64_t name;
#define XT_FIELD_DECLARE_INT32(name, width) int32_t name;
#define XT_FIELD_DECLARE_TEXT(name, width) const char* name;
#define XT_FIELD_DECLARE_BYTES(name, width) const XtBytesBlock* name;
#define XT_FIELD_DECLARE_PLAIN(name, width) unsigned char name[width];
#define XT_FIELD_DECLARE(X, kind, name, width, i686, x64) XT_FIELD_DECLARE_##kind(name, width)
#define XT_RECORD_DECLARE(Name, name, Registration, key, Record, i686Size, x64Size, FIELDS) \
  typedef struct Record {                                                                  \
    FIELDS(XT_FIELD_DECLARE, Record)                                                       \
  } Record;
#define XT_PLAIN_EVENT_NOTHING(Name, name, Registration, key)

#if XT_RECORDS_I686
#pragma pack(push, 4)
#endif
XT_EVENT_TABLE(XT_RECORD_DECLARE, XT_PLAIN_EVENT_NOTHING)
#if XT_RECORDS_I686
#pragma pack(pop)
#endif

/* the checks of every documented offset and size, */
#if XT_RECORDS_I686
#define XT_OFFSET_CHECK(type, field, i686, x64) \
  XT_STATIC_ASSERT(offsetof(type, field) == (i686), #type "." #field " sits at its documented i686 offset")
#define XT_SIZE_CHECK(type, i686, x64) XT_STATIC_ASSERT(sizeof(type) == (i686), #type " has its documented i686 size")
#else
#define XT_OFFSET_CHECK(type, field, i686, x64) \
  XT_STATIC_ASSERT(offsetof(type, field) == (x64), #type "." #field " sits at its x86_64 offset")
#define XT_SIZE_CHECK(type, i686, x64) XT_STATIC_ASSERT(sizeof(type) == (x64), #type " has its x86_64 size")
#endif

#define XT_FIELD_CHECK(Record, kind, name, width, i686, x64) XT_OFFSET_CHECK(Record, name, i686, x64);
#define XT_RECORD_CHECKS(Name, name, Registration, key, Record, i686Size, x64Size, FIELDS) \
  XT_SIZE_CHECK(Record, i686Size, x64Size);                                                \
  FIELDS(XT_FIELD_CHECK, Record)
XT_EVENT_TABLE(XT_RECORD_CHECKS, XT_PLAIN_EVENT_NOTHING)

/* the callback types (a plain event's is XtPlainCallback), */
typedef int32_t(XT_HOST_CALL* XtPlainCallback)(void);
#define XT_CALLBACK_TYPE_RECORD(Name, name, Registration, key, Record, i686Size, x64Size, FIELDS) \
  typedef int32_t(XT_HOST_CALL* Xt##Name##Callback)(const Record* event);
#define XT_CALLBACK_TYPE_PLAIN(Name, name, Registration, key) typedef XtPlainCallback Xt##Name##Callback;
XT_EVENT_TABLE(XT_CALLBACK_TYPE_RECORD, XT_CALLBACK_TYPE_PLAIN)

/* and each callback's key as XtKey<Name> (every callback returns a signed 32-bit value; 星糖 always returns 0). */
#define XT_CALLBACK_KEY_RECORD(Name, name, Registration, key, Record, i686Size, x64Size, FIELDS) \
  static const char XtKey##Name[] = key;
#define XT_CALLBACK_KEY_PLAIN(Name, name, Registration, key) static const char XtKey##Name[] = key;
XT_EVENT_TABLE(XT_CALLBACK_KEY_RECORD, XT_CALLBACK_KEY_PLAIN)

/* ------------------------------------------------------------------------------------------------------------------
 * List records the host fills
 * ------------------------------------------------------------------------------------------------------------------
 * "取好友列表", "取群列表" and "取群成员列表" fill an array of record pointers; "查询好友信息" fills one FriendInfo.
 * Only the Text fields are fixed (the plugin releases them when it empties a list); everything else is the host's,
 * named by its i686 offset. A host's record may be longer than the part declared here. On x86_64 the same fields in
 * the same order, each pointer 8 bytes, natural alignment.
 *
 * XT_LIST_RECORD_TABLE(RECORD): RECORD(Record, i686Size, x64Size, FIELDS), with field tables as the events have
 * them and the kinds TEXT (char*: a Text the record owns), TEXT_ARRAY (void*: an array block of such Texts) and
 * PLAIN. */
#define XT_FRIEND_INFO_FIELDS(FIELD, X)                                                                                \
  FIELD(X, TEXT, text0, 4, 0, 0)                                                                                       \
  FIELD(X, PLAIN, plain4, 8, 4, 8)                                                                                     \
  FIELD(X, TEXT, text12, 4, 12, 16)                                                                                    \
  FIELD(X, TEXT, text16, 4, 16, 24)                                                                                    \
  FIELD(X, TEXT, text20, 4, 20, 32)                                                                                    \
  FIELD(X, PLAIN, plain24, 4, 24, 40)                                                                                  \
  FIELD(X, TEXT, text28, 4, 28, 48)                                                                                    \
  FIELD(X, PLAIN, plain32, 12, 32, 56)                                                                                 \
  FIELD(X, TEXT, text44, 4, 44, 72)                                                                                    \
  FIELD(X, TEXT, text48, 4, 48, 80)                                                                                    \
  FIELD(X, TEXT, text52, 4, 52, 88)                                                                                    \
  FIELD(X, TEXT_ARRAY, textArray56, 4, 56, 96)                                                                         \
  FIELD(X, PLAIN, plain60, 4, 60, 104)                                                                                 \
  FIELD(X, TEXT, text64, 4, 64, 112)

#define XT_GROUP_LIST_ITEM_FIELDS(FIELD, X)                                                                            \
  FIELD(X, PLAIN, plain0, 208, 0, 0)                                                                                   \
  FIELD(X, TEXT, text208, 4, 208, 208)                                                                                 \
  FIELD(X, TEXT, text212, 4, 212, 216)

#define XT_GROUP_MEMBER_INFO_FIELDS(FIELD, X)                                                                          \
  FIELD(X, TEXT, text0, 4, 0, 0)                                                                                       \
  FIELD(X, PLAIN, plain4, 8, 4, 8)                                                                                     \
  FIELD(X, TEXT, text12, 4, 12, 16)                                                                                    \
  FIELD(X, TEXT, text16, 4, 16, 24)                                                                                    \
  FIELD(X, TEXT, text20, 4, 20, 32)                                                                                    \
  FIELD(X, TEXT, text24, 4, 24, 40)                                                                                    \
  FIELD(X, TEXT, text28, 4, 28, 48)                                                                                    \
  FIELD(X, TEXT, text32, 4, 32, 56)

#define XT_LIST_RECORD_TABLE(RECORD)                                                                                   \
  RECORD(XtFriendInfo, 68, 120, XT_FRIEND_INFO_FIELDS)                                                                 \
  RECORD(XtGroupListItem, 216, 224, XT_GROUP_LIST_ITEM_FIELDS)                                                         \
  RECORD(XtGroupMemberInfo, 36, 64, XT_GROUP_MEMBER_INFO_FIELDS)

#define XT_LIST_FIELD_DECLARE_TEXT(name, width) char* name;
#define XT_LIST_FIELD_DECLARE_TEXT_ARRAY(name, width) void* name;
#define XT_LIST_FIELD_DECLARE_PLAIN(name, width) unsigned char name[width];
#define XT_LIST_FIELD_DECLARE(X, kind, name, width, i686, x64) XT_LIST_FIELD_DECLARE_##kind(name, width)
#define XT_LIST_RECORD_DECLARE(Record, i686Size, x64Size, FIELDS) \
  typedef struct Record {                                        \
    FIELDS(XT_LIST_FIELD_DECLARE, Record)                        \
  } Record;

#if XT_RECORDS_I686
#pragma pack(push, 4)
#endif
XT_LIST_RECORD_TABLE(XT_LIST_RECORD_DECLARE)
#if XT_RECORDS_I686
#pragma pack(pop)
#endif

#define XT_LIST_RECORD_CHECKS(Record, i686Size, x64Size, FIELDS) \
  XT_SIZE_CHECK(Record, i686Size, x64Size);                      \
  FIELDS(XT_FIELD_CHECK, Record)
XT_LIST_RECORD_TABLE(XT_LIST_RECORD_CHECKS)

/* ------------------------------------------------------------------------------------------------------------------
 * Routines and objects that cross the boundary through host API functions
 * ------------------------------------------------------------------------------------------------------------------
 * "置文件下载" takes the address of a caller's routine (0 when the caller gives none); the host calls it with the
 * progress of the download: bytes received so far and the total (-1 when unknown). Its result is ignored.
 *
 * "创建青柚文本代码解析类对象" returns the address of a host variable that holds a pointer to a host-made text-code
 * parser object (0 when the host has none). The object starts with a pointer to its operation table; every
 * operation takes the object first. A Text result belongs to the object and stays valid until the next call on
 * it; callers copy it at once. `copy` makes a new object owned by the caller, which `destroy` releases. The six
 * operations are named by their place in the table: the contract gives them no meaning beyond their kinds. */
typedef int32_t(XT_HOST_CALL* XtFileDownloadRoutine)(int64_t receivedBytes, int64_t totalBytes);

typedef struct XtTextCodeParser XtTextCodeParser;
typedef struct XtTextCodeParserTable {
  void(XT_HOST_CALL* destroy)(XtTextCodeParser* self);
  XtTextCodeParser*(XT_HOST_CALL* copy)(const XtTextCodeParser* self);
  int32_t(XT_HOST_CALL* operation1)(XtTextCodeParser* self, int32_t first, int32_t second);
  const char*(XT_HOST_CALL* operation2)(XtTextCodeParser* self, int32_t first, int32_t second);
  int32_t(XT_HOST_CALL* operation3)(XtTextCodeParser* self, int32_t first, int32_t second);
  int32_t(XT_HOST_CALL* operation4)(XtTextCodeParser* self, int32_t first, int32_t second);
  const char*(XT_HOST_CALL* operation5)(XtTextCodeParser* self, const char* text);
  const char*(XT_HOST_CALL* operation6)(XtTextCodeParser* self, int32_t value);
} XtTextCodeParserTable;

struct XtTextCodeParser {
  const XtTextCodeParserTable* table;
};

#ifdef __cplusplus
}
#endif

#endif /* XINGTANG_HOST_CONTRACT_H */
