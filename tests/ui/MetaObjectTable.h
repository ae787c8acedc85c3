#pragma once
// Checks classes' meta-objects against a table: class name, base, and the signals and slots in
// method-index order with their access; no properties, enumerations, class information or
// invokable constructors.
#include <QMetaMethod>
#include <QMetaObject>

#include <gtest/gtest.h>

#include <vector>

namespace lumivant::test {

struct MetaMethodRow {
    const char* signature;
    QMetaMethod::MethodType type;
    QMetaMethod::Access access;
};

struct MetaObjectRow {
    const QMetaObject* meta;
    const char* name;
    const QMetaObject* base;
    std::vector<MetaMethodRow> methods;
};

inline void expectMetaObjects(const std::vector<MetaObjectRow>& rows) {
    for (const MetaObjectRow& c : rows) {
        EXPECT_STREQ(c.meta->className(), c.name);
        EXPECT_EQ(c.meta->superClass(), c.base) << c.name;
        ASSERT_EQ(c.meta->methodCount() - c.meta->methodOffset(), int(c.methods.size())) << c.name;
        for (std::size_t i = 0; i < c.methods.size(); ++i) {
            const QMetaMethod method = c.meta->method(c.meta->methodOffset() + int(i));
            EXPECT_EQ(method.methodSignature(), QByteArray(c.methods[i].signature)) << c.name;
            EXPECT_EQ(method.methodType(), c.methods[i].type) << c.name;
            EXPECT_EQ(method.access(), c.methods[i].access) << c.name;
        }
        EXPECT_EQ(c.meta->propertyCount(), c.meta->propertyOffset()) << c.name;
        EXPECT_EQ(c.meta->enumeratorCount(), c.meta->enumeratorOffset()) << c.name;
        EXPECT_EQ(c.meta->classInfoCount(), c.meta->classInfoOffset()) << c.name;
        EXPECT_EQ(c.meta->constructorCount(), 0) << c.name;
    }
}

} // namespace lumivant::test
