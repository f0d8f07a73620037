/*
 * The in-memory form of one T3D document: a tree of nodes and a name table.
 *
 * Plain C, the same for the host and every plug-in: plug-ins receive a
 * pointer to the host's TParseTreeT3D and walk it directly, so the record
 * layouts below are part of the plug-in interface: field order, widths, kind
 * numbers and value encodings must never change. The operations that build
 * a tree live in the host (its t3d library), outside these records.
 * Compiles as C99 and as C++11 or later.
 */
#ifndef CORVANE_T3D_INCLUDE_PARSETREE_H
#define CORVANE_T3D_INCLUDE_PARSETREE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Slots of the name table: 2^18, fixed, never grows. */
#define T3D_NAME_SLOTS 262144

/* The value that nkBoolean nodes hold for true (false is 0). */
#define T3D_BOOLEAN_TRUE 666

/* Node kinds; the numbers are fixed. */
enum {
    nkBlock = 0,            /* Begin Type ... End Type; NameIndex = type word */
    nkGroup = 1,            /* Name=(pair,pair,...); the pairs are children */
    nkList = 2,             /* Name pair pair ...; the pairs are children */
    nkVector = 3,           /* Name x,y,z; Value.Vector -> three doubles */
    nkInteger = 4,          /* Name=integer; Value.Integer */
    nkBoolean = 5,          /* Name=true/false; Value.Integer is 666 or 0 */
    nkIdentifier = 6,       /* Name=word; Value.Integer is the text's slot */
    nkFloat = 7,            /* Name=float; Value.Float -> one double */
    nkString = 8,           /* Name="text"; slot of the text, quotes included */
    nkQuotedIdentifier = 9  /* Name=Class'Pkg.Obj'; slot of the whole text */
};

/* The node's value: one word, read according to Kind. */
typedef union TNodeValueT3D {
    int32_t Integer; /* nkInteger, nkBoolean, and the text slot of nkIdentifier/nkString/nkQuotedIdentifier */
    double *Float;   /* nkFloat: an 8-byte block */
    double *Vector;  /* nkVector: a 24-byte block, x, y, z in this order */
} TNodeValueT3D;

/* One node. Children are linked FirstChild -> Next -> ... -> LastChild in
 * document order; every child's Parent is this node. */
typedef struct TTreeNodeT3D {
    struct TTreeNodeT3D *Next;
    struct TTreeNodeT3D *Parent;
    struct TTreeNodeT3D *FirstChild;
    struct TTreeNodeT3D *LastChild;
    uint8_t Kind;
    int32_t NameIndex; /* slot of the node's name in Names */
    TNodeValueT3D Value;
} TTreeNodeT3D;

struct TParseTreeStorage; /* host-private: where nodes, value blocks and texts live */

/* One document. Every distinct name and textual value is stored exactly once,
 * so two names are equal exactly when their slot indexes are equal. Texts are
 * NUL-terminated byte strings (T3D text never contains a zero byte); an empty
 * slot is a null pointer. */
typedef struct TParseTreeT3D {
    TTreeNodeT3D *Root;     /* outermost block; null when no document is loaded */
    TTreeNodeT3D *Selected; /* set by plug-ins only; saved on their request */
    const char *Names[T3D_NAME_SLOTS];
    struct TParseTreeStorage *Storage; /* host-private; plug-ins must not touch it */
} TParseTreeT3D;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* CORVANE_T3D_INCLUDE_PARSETREE_H */
