// Object configuration and localised values. Properties flagged as
// configuration values live in ini files and are read into an object's
// property block, written back and restored from the shipped default ini
// files; properties flagged as localised live in the localisation files of
// the current language, GLanguageExt, and every live object reloads them when
// the language changes. All values travel as the properties' text forms.
//
// Where a value lives: the class form keeps it in the ini file named by the
// class's configuration name, section "Package.Class" (the declaring class's
// for global configuration values), key "Name" or "Name[i]"; an object of a
// per-object-configurable class that is in the object table uses the file
// named by its package (the class's file in the transient package) and a
// section named after itself. A dynamic array keeps one "Name" entry per
// element in element order.
//
// Costs: every load parses every configured value again through the
// configuration cache (no parsed form is kept); a save flushes the cache and
// reloads the defaults of the whole configurable class tree; a language
// switch visits every object in the table.
#pragma once

#include "core/object/object.h"

struct FObjectConfig
{
    // Reads configured values into Object. Class null means the object's
    // class, File null the file of the class or per-object form. With
    // Propagate the top-most configurable ancestor is read first, so the most
    // derived section wins.
    static void LoadConfig(UObject* Object, s32 Propagate = 0, UClass* InClass = nullptr,
                           const char* File = nullptr);
    // Writes every property that has all RequiredFlags, flushes the cache and
    // reloads the defaults of every class of the configurable tree.
    static void SaveConfig(UObject* Object, u32 RequiredFlags = CPF_Config, const char* File = nullptr);
    // Copies Class's section from "Default.ini" (configuration name "System")
    // or "DefUser.ini" ("User") into the live ini, then reloads the defaults of
    // Class and every class derived from it. Other names do nothing.
    static void ResetConfig(UClass* Class);
    // Reads localised values of the current language into Object.
    static void LoadLocalizedValues(UObject* Object, s32 Propagate = 0, UClass* InClass = nullptr);
    static const char* GetLanguageExt();
    // Changing the language (case ignored) makes every object in the table
    // handle the switch, in table order.
    static void SetLanguageExt(const char* Text);
};

// Installs LoadConfig and LoadLocalizedValues behind the object model's
// hooks. Also done once at static initialisation when this layer is linked in.
void InstallObjectConfigHooks();
