# Empties the tests' home and XDG folders: cmake -DROOT=<dir> -DNAMES=<a,b,...> -P this file.
string(REPLACE "," ";" names "${NAMES}")
file(REMOVE_RECURSE ${ROOT})
foreach(name IN LISTS names)
    foreach(folder home config data cache state config-dirs data-dirs)
        file(MAKE_DIRECTORY ${ROOT}/${name}/${folder})
    endforeach()
    # The runtime folder must be the user's alone, or programs refuse it.
    file(MAKE_DIRECTORY ${ROOT}/${name}/runtime)
    file(CHMOD ${ROOT}/${name}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()
