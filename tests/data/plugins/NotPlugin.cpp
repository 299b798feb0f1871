// An ordinary shared library in the plug-in folder: no Qt plug-in metadata at all.
extern "C" int testdataNotAPlugin()
{
    return 42;
}
