#pragma once
// The host's virtual device interface: the first eight virtual operations of every device.
// Everything here is inline, so a plug-in compiles these defaults in.

#include <cstdint>
#include <stdexcept>
#include <string>

class VDeviceInterface {
public:
    // Declaration order is the order of the virtual table the host expects.

    // A device that does not answer value queries reports why through the exception.
    virtual float Get_Value(unsigned int /*id*/, const std::string& /*name*/) const
    {
        throw std::out_of_range("数据未就绪");
    }

    virtual int LoadFromCache(const std::string& block)
    {
        return LoadFromCache(reinterpret_cast<const unsigned char*>(block.data()),
                             static_cast<int>(block.size()));
    }

    virtual int LoadFromCache(const unsigned char* bytes, int length) = 0;

    virtual unsigned int DataId() const { return dataId_; }

    virtual const std::string& DeviceType() const { return deviceType_; }

    virtual int DeviceIoControl(int code, const void* in, int inLen, void* out, int outCap,
                                int& outLen) = 0;

    virtual void RoundDone() = 0;

    virtual bool UseControllerDb() { return useControllerDb_; }

    virtual ~VDeviceInterface() = default;

    std::uint32_t dataId_ = 0;
    std::string deviceType_;
    bool useControllerDb_ = false;
};
