#include "script/framer/ResourceFramer.h"

// Defines what description files call (CreateResourceLocationConfiguration,
// RegisterResourceLocationConfiguration and the older names) and the global AssembleResources
// that the framer calls once every description file has run. Run anew at every assembly, so
// each assembly starts from an empty registry.
const char* ResourceFramer::GetAssemblyScript() {
    return R"lua(
_resourceRegistry = {}

function AssembleResourcesStart() end
function AssembleResourcesEnd() end

function UnRegisterResourceDescription(name)
    UnRegisterResourceLocationConfiguration(name)
end
function CreateSetDescription(name)
    return CreateResourceLocationConfiguration(name)
end
function CreateDevSetDescriptionFromBaseSet(base)
    return CreateDevConfigFromBaseConfig(base)
end
function RegisterSetDescription(config)
    RegisterResourceLocationConfiguration(config)
end
function RegisterDescriptionWithResourceAssembler(config)
    print("Using legacy description file '" .. tostring(_currentDirectory) .. tostring(_currentFile) ..
          "'. Please remove and update _Project directory")
end

function UnRegisterResourceLocationConfiguration(name)
    if name ~= nil and name ~= "" then
        _resourceRegistry[name] = nil
    end
end

function CreateResourceLocationConfiguration(name)
    if name == nil or name == "" then
        print("cannot create set descriptions, missing name")
    end
    return {
        name = name,
        setName = name,
        descriptionFilenameOverride = nil,
        logicalName = "<" .. name .. ">",
        logicalDestination = nil,
        priority = 0,
        localDir = _currentDirectory,
        enableMode = "bootable",
        version = "trunk",
        descriptionPriority = 0,
        gameDataName = name .. " Game Data",
        gameDataPriority = 0,
        gameDataEnableMode = "constant",
        localDirIncludeBase = true,
        localDirRecurse = true,
        localDirIncludeOnly = nil,
        localDirExclude = { "_dev/" },
        gameDataArchives = {},
    }
end

function CreateDevConfigFromBaseConfig(base)
    local config = CreateSetDescription(base.name .. " Dev")
    config.setName = "Dev"
    config.logicalDestination = nil
    config.priority = -9999
    config.enableMode = "localization"
    config.gameDataName = "Dev"
    config.gameDataEnableMode = "localization"
    config.logicalName = base.logicalName
    config.localDir = base.localDir
    config.localDirIncludeBase = false
    config.localDirIncludeOnly = { "_dev/" }
    config.localDirExclude = nil
    return config
end

function RegisterResourceLocationConfiguration(config)
    local name = config.name
    if name == nil or name == "" or not rawget(_G, "_registerCollections") then
        return
    end
    local existing = _resourceRegistry[name]
    if existing == nil or existing.descriptionPriority < config.descriptionPriority then
        _resourceRegistry[name] = config
    else
        Print("Cannot apply set " .. name .. " from " .. tostring(_currentDirectory) .. tostring(_currentFile) ..
              " at priority " .. tostring(config.priority))
        Print("The existing resource set from " .. tostring(existing.localDir) ..
              " is applied at higher priority " .. tostring(existing.priority))
    end
end

local function EndsWithAny(path, entries)
    local lowered = string.lower(path)
    for _, entry in ipairs(entries) do
        local suffix = string.lower("/" .. entry)
        if string.sub(lowered, -string.len(suffix)) == suffix then
            return true
        end
    end
    return false
end

local function EnableFlags(mode)
    if mode == "bootable" then
        return true, true, false
    elseif mode == "localization" then
        return true, false, true
    end
    return false, false, false
end

local function MountFolder(config, logicalBase)
    local dir = config.localDir
    if dir == nil or dir == "" then
        return
    end
    if config.localDirIncludeOnly ~= nil and not EndsWithAny(dir, config.localDirIncludeOnly) then
        return
    end
    if config.localDirExclude ~= nil and EndsWithAny(dir, config.localDirExclude) then
        return
    end
    local logicalPath = logicalBase
    if logicalPath == logicalBase and not config.localDirIncludeBase then
        return
    end
    if ResourceCreateConcreteDirectoryLocation(logicalPath, dir) then
        ResourceSetMapLocation(config.gameDataName, config.logicalName, logicalPath)
    else
        print("Attempting to create concrete location " .. logicalPath .. " from directory " .. dir ..
              " but it already has been defined.  Ignoring this assignment. Please fix!")
    end
end

local function MountArchives(config)
    for _, archive in ipairs(config.gameDataArchives or {}) do
        local location = ResourceResolveAddressToConcreteLocationID(archive)
        local resource = ResourceAddressGetResourceName(archive)
        if location ~= nil and location ~= "" and resource ~= nil then
            local lowered = string.lower(resource)
            local mode = "none"
            if string.find(lowered, "_mem", 1, true) then
                mode = "mem"
            elseif string.find(lowered, "_sync", 1, true) then
                mode = "hddsync"
            elseif not string.find(lowered, "_disc", 1, true) then
                mode = "hdd"
            end
            local archiveLocation = location .. resource .. "/"
            ResourceCreateConcreteArchiveLocation(archiveLocation, resource, location, mode)
            ResourceSetMapLocation(config.gameDataName, config.logicalName, archiveLocation)
        end
    end
end

function AssembleResources()
    AssembleResourcesStart()
    local autoEnable = {}
    for _, config in pairs(_resourceRegistry) do
        ResourceCreateLogicalLocation(config.logicalName)
        local mainSet = false
        if config.enableMode == "constant" or config.enableMode == "bootable" or config.enableMode == "localization" then
            ResourceSetCreate(config.setName, config.priority, EnableFlags(config.enableMode))
            mainSet = true
        end
        if mainSet and config.logicalDestination ~= nil and config.logicalDestination ~= "" then
            ResourceSetMapLocation(config.setName, config.logicalDestination, config.logicalName)
        end
        local logicalBase = config.logicalName .. "/"
        ResourceSetCreate(config.gameDataName, config.gameDataPriority, EnableFlags(config.gameDataEnableMode))
        if IsToolBuild() then
            MountArchives(config)
            MountFolder(config, logicalBase)
        else
            MountFolder(config, logicalBase)
            MountArchives(config)
        end
        table.insert(autoEnable, config.gameDataName)
        if mainSet and config.enableMode == "constant" then
            table.insert(autoEnable, config.setName)
        end
        RegisterResourceDescriptionWithEngine(config)
    end
    for _, setName in ipairs(autoEnable) do
        ResourceSetEnable(setName)
    end
    AssembleResourcesEnd()
end
)lua";
}
