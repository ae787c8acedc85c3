#pragma once
// Checks classes' meta-objects against a table: class name, base, and the signals and slots in
// method-index order with their access; no properties, enumerations, class information or
// invokable constructors.
//
// A method is written as it is declared: "valueAction(bool changed, bool saveForUndo)" also
// checks the parameter names, and a slot whose parameters all default,
// "handleValueAction(bool reallyChanged = true, bool saveForUndo = true)", stands for the three
// consecutive methods moc makes of it (the full form, then each shorter one, marked cloned).
// Every parameter type must be known to the meta-type system, so queued connections carry it.
#include <QByteArray>
#include <QList>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaType>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace lumivant::test {

struct MetaMethodRow {
    const char* signature;
    QMetaMethod::MethodType type;
    QMetaMethod::Access access;
};

inline MetaMethodRow signal(const char* declaration) {
    return {declaration, QMetaMethod::Signal, QMetaMethod::Public};
}
inline MetaMethodRow publicSlot(const char* declaration) {
    return {declaration, QMetaMethod::Slot, QMetaMethod::Public};
}
inline MetaMethodRow privateSlot(const char* declaration) {
    return {declaration, QMetaMethod::Slot, QMetaMethod::Private};
}

struct MetaObjectRow {
    const QMetaObject* meta;
    const char* name;
    const QMetaObject* base;
    std::vector<MetaMethodRow> methods;
};

// One written declaration taken apart.
struct MethodDeclaration {
    QByteArray name;
    QList<QByteArray> types;  // normalised as moc writes them
    QList<QByteArray> names;  // empty when no parameter is named
    int defaulted = 0;        // trailing parameters with a default

    // The signature of the form without the last `dropped` parameters.
    QByteArray signature(int dropped = 0) const {
        return name + '(' + types.mid(0, types.size() - dropped).join(',') + ')';
    }
};

inline MethodDeclaration parseDeclaration(const char* text) {
    const QByteArray declaration(text);
    const int open = declaration.indexOf('(');
    const int close = declaration.lastIndexOf(')');
    MethodDeclaration parsed;
    parsed.name = declaration.left(open).trimmed();
    const QByteArray inner = declaration.mid(open + 1, close - open - 1).trimmed();
    if (inner.isEmpty()) return parsed;
    bool named = false;
    for (QByteArray parameter : inner.split(',')) {
        const int equals = parameter.indexOf('=');
        if (equals >= 0) {
            parameter.truncate(equals);
            ++parsed.defaulted;
        }
        parameter = parameter.trimmed();
        QByteArray type = parameter;
        QByteArray name;
        const int blank = parameter.lastIndexOf(' ');
        if (blank > 0) {
            const QByteArray tail = parameter.mid(blank + 1);
            const bool identifier = !tail.isEmpty() && (std::isalpha(static_cast<unsigned char>(tail[0])) || tail[0] == '_') &&
                                    std::all_of(tail.begin(), tail.end(), [](char c) {
                                        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
                                    });
            if (identifier) {
                type = parameter.left(blank).trimmed();
                name = tail;
                named = true;
            }
        }
        parsed.types.push_back(QMetaObject::normalizedType(type.constData()));
        parsed.names.push_back(name);
    }
    if (!named) parsed.names.clear();
    return parsed;
}

inline void expectMetaObject(const MetaObjectRow& c) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.meta->className(), c.name);
    EXPECT_EQ(c.meta->superClass(), c.base);
    int expectedCount = 0;
    for (const MetaMethodRow& row : c.methods) expectedCount += 1 + parseDeclaration(row.signature).defaulted;
    EXPECT_EQ(c.meta->methodCount() - c.meta->methodOffset(), expectedCount);
    int index = c.meta->methodOffset();
    for (const MetaMethodRow& row : c.methods) {
        const MethodDeclaration declared = parseDeclaration(row.signature);
        for (int dropped = 0; dropped <= declared.defaulted; ++dropped, ++index) {
            SCOPED_TRACE(declared.signature(dropped).constData());
            ASSERT_LT(index, c.meta->methodCount()) << "missing";
            const QMetaMethod method = c.meta->method(index);
            EXPECT_EQ(method.methodSignature(), declared.signature(dropped));
            EXPECT_EQ(method.methodType(), row.type);
            EXPECT_EQ(method.access(), row.access);
            if (declared.defaulted > 0) {
                EXPECT_EQ((method.attributes() & QMetaMethod::Cloned) != 0, dropped > 0) << "cloned form";
            }
            if (!declared.names.isEmpty()) {
                EXPECT_EQ(method.parameterNames().join(", "),
                          declared.names.mid(0, declared.names.size() - dropped).join(", "))
                    << "parameter names";
            }
            for (int p = 0; p < method.parameterCount(); ++p) {
                EXPECT_TRUE(method.parameterMetaType(p).isValid())
                    << "parameter " << p << " (" << method.parameterTypeName(p).constData()
                    << ") unknown to the meta-type system";
            }
        }
    }
    EXPECT_EQ(c.meta->propertyCount(), c.meta->propertyOffset());
    EXPECT_EQ(c.meta->enumeratorCount(), c.meta->enumeratorOffset());
    EXPECT_EQ(c.meta->classInfoCount(), c.meta->classInfoOffset());
    EXPECT_EQ(c.meta->constructorCount(), 0);
}

inline void expectMetaObjects(const std::vector<MetaObjectRow>& rows) {
    for (const MetaObjectRow& c : rows) expectMetaObject(c);
}

} // namespace lumivant::test
