/*
 * Parameter service handed out by queryInterface. It journals the text, honours a forced code,
 * rejects null and keeps the text in the same list as the engine's own setParameters, and it needs
 * no initialize.
 */
#include "SimParameter.h"

#include "SimState.h"

namespace agora {
namespace sim {

int SimParameter::setParameters(const char *parameters)
{
    SimState &s = simState();
    std::lock_guard<std::mutex> lock(s.mutex);
    const QString text = QString::fromUtf8(parameters ? parameters : "");
    s.record(QStringLiteral("setParameters"), {text});
    int code = 0;
    if (s.forced(QStringLiteral("setParameters"), &code))
        return code;
    if (!parameters)
        return -rtc::ERR_INVALID_ARGUMENT;
    s.keepParameter(text);
    return 0;
}

} // namespace sim
} // namespace agora
