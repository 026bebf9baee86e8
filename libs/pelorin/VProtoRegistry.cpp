/*
 * Keeps one process-wide set of proto files, loaded by name through a source tree and a protobuf
 * importer, and resolves message types in them and builds dynamic messages of those types. Each
 * file's import result, good or bad, is cached in m_imported, so a file that fails to load is not
 * tried again. One mutex guards the cache, the importer's pool and the message factory.
 */
#include "VProtoRegistry.h"

#include "VLogText.h"
#include "VProtoImportErrors.h"
#include "VProtoSourceTree.h"

#include <google/protobuf/compiler/importer.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>

#include <QMutexLocker>
#include <QtDebug>

VProtoRegistry *VProtoRegistry::getInstance()
{
    // Created on the first call and never deleted.
    static VProtoRegistry *instance = new VProtoRegistry();
    return instance;
}

VProtoRegistry::VProtoRegistry()
    : m_tree(new VProtoSourceTree()),
      m_errors(new VProtoImportErrors()),
      m_importer(new google::protobuf::compiler::Importer(m_tree.get(), m_errors.get())),
      m_factory(new google::protobuf::DynamicMessageFactory(m_importer->pool()))
{
}

// The caller must hold m_mutex. A cached answer is returned as it is, whether it was a success or
// a failure.
bool VProtoRegistry::importLocked(const QString &protoFile, bool quiet)
{
    auto known = m_imported.constFind(protoFile);
    if (known != m_imported.constEnd())
        return known.value();
    // Names come from the server: one that names no file is neither kept nor handed to the
    // importer, whose pool would remember it too.
    if (!m_tree->exists(protoFile)) {
        if (!quiet)
            qWarning().noquote() << "[PROTO] no proto file" << logName(protoFile);
        return false;
    }
    const bool ok = m_importer->Import(protoFile.toStdString()) != nullptr;
    if (!ok)
        qWarning().noquote() << "[PROTO] cannot load proto file" << protoFile;
    m_imported.insert(protoFile, ok);
    return ok;
}

QString VProtoRegistry::logName(const QString &name)
{
    return VLogText::cut(name, VLogText::Server, 200);
}

int VProtoRegistry::knownFileCount()
{
    QMutexLocker locker(&m_mutex);
    return m_imported.size();
}

const google::protobuf::Descriptor *VProtoRegistry::findType(const QString &protoFile,
                                                             const QString &fullName, bool quiet)
{
    QMutexLocker locker(&m_mutex);
    if (!importLocked(protoFile, quiet))
        return nullptr;
    // The search covers the whole pool, so a type from any file imported earlier is found as well.
    return m_importer->pool()->FindMessageTypeByName(fullName.toStdString());
}

google::protobuf::Message *VProtoRegistry::newMessage(const google::protobuf::Descriptor *type)
{
    if (!type)
        return nullptr;
    QMutexLocker locker(&m_mutex);
    const google::protobuf::Message *prototype = m_factory->GetPrototype(type);
    return prototype ? prototype->New() : nullptr;
}
