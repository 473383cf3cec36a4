# The board's build settings: the addresses its hyperlink boxes hand to the
# desktop shell and the contact number its advert line shows, and who makes
# it and where, as the package and its AppStream metadata name them. The
# program reads none of these at run time, so this is the only place they are
# chosen.
#
# EVERY DEFAULT IS A PLACEHOLDER, to be set for a real release: a reserved
# example domain (example.com), a chat link of the messenger's usual form
# and a number of zeros.
#   cmake -B build -DSFX_SHOP_ADDRESS=... -DSFX_MESSENGER_ADDRESS=... -DSFX_CONTACT_NUMBER="123 456 789"

# The online-shop item page that all three shop boxes open. Placeholder.
set(SFX_SHOP_ADDRESS "https://shop.example.com/item" CACHE STRING
    "Address the three shop hyperlink boxes open")
# The messenger chat link of the contact box (超级链接框4). Placeholder.
set(SFX_MESSENGER_ADDRESS "tencent://message/?uin=000000000" CACHE STRING
    "Messenger chat link of the contact hyperlink box")
# The messenger account number in the advert line: three groups of three
# digits with single blanks, so the line keeps its fixed length of 114 bytes.
# Placeholder.
set(SFX_CONTACT_NUMBER "000 000 000" CACHE STRING
    "Contact number in the advert line, written \"ddd ddd ddd\"")

if(NOT SFX_CONTACT_NUMBER MATCHES "^[0-9][0-9][0-9] [0-9][0-9][0-9] [0-9][0-9][0-9]$")
  message(FATAL_ERROR "SFX_CONTACT_NUMBER is \"${SFX_CONTACT_NUMBER}\": it must be nine digits "
                      "in three groups of three with single blanks, like \"123 456 789\"")
endif()

# The project's home page, named in the AppStream metadata and the package;
# its screenshot is expected at <address>/window.png. The reversed host name
# is the AppStream component id (sfxboard.example.com gives
# com.example.sfxboard), so it must be an https address of its own host.
# Placeholder.
set(SFX_PROJECT_ADDRESS "https://sfxboard.example.com" CACHE STRING
    "Home page of the project, https, named in the AppStream metadata")
# Where users report bugs, and where the source is read. Placeholders.
set(SFX_BUG_TRACKER_ADDRESS "https://sfxboard.example.com/issues" CACHE STRING
    "Bug tracker of the project, https, named in the AppStream metadata")
set(SFX_SOURCE_ADDRESS "https://sfxboard.example.com/source" CACHE STRING
    "Source code of the project, https, named in the AppStream metadata and the package's copyright")
foreach(setting SFX_PROJECT_ADDRESS SFX_BUG_TRACKER_ADDRESS SFX_SOURCE_ADDRESS)
  if(NOT ${setting} MATCHES "^https://[a-z0-9-]+(\\.[a-z0-9-]+)+(/.*)?$")
    message(FATAL_ERROR "${setting} is \"${${setting}}\": it must be an https "
                        "address with a host name, like \"https://sfxboard.example.com\"")
  endif()
endforeach()

# Who makes the program: the developer's reverse-DNS id and name in the
# AppStream metadata, and the maintainer of the Debian package. Placeholders.
set(SFX_DEVELOPER_ID "com.example" CACHE STRING
    "Reverse-DNS id of the developer, named in the AppStream metadata")
set(SFX_DEVELOPER_NAME "Vemmora" CACHE STRING "Name of the developer, as software centres show it")
set(SFX_MAINTAINER "sfxboard maintainers <maintainers@example.com>" CACHE STRING
    "Maintainer of the Debian package: \"Name <address>\"")
if(NOT SFX_DEVELOPER_ID MATCHES "^[a-z0-9-]+(\\.[a-z0-9-]+)+$")
  message(FATAL_ERROR "SFX_DEVELOPER_ID is \"${SFX_DEVELOPER_ID}\": it must be a reversed domain name, "
                      "like \"com.example\"")
endif()
if(NOT SFX_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<> ]+>$")
  message(FATAL_ERROR "SFX_MAINTAINER is \"${SFX_MAINTAINER}\": it must be a name and an address, "
                      "like \"Jo Maker <jo@example.com>\"")
endif()

# Names made from the project's host: AppStream insists on a reverse-DNS
# component id, the host reversed (SFX_APPSTREAM_ID); the running board's
# name on the session bus is the same id, with what D-Bus names forbid
# mended: a hyphen becomes an underscore, a label that starts with a digit
# gets one in front (SFX_BUS_NAME).
string(REGEX REPLACE "^https://([^/]+).*$" "\\1" sfx_project_host "${SFX_PROJECT_ADDRESS}")
string(REPLACE "." ";" sfx_host_labels "${sfx_project_host}")
list(REVERSE sfx_host_labels)
list(JOIN sfx_host_labels "." SFX_APPSTREAM_ID)
string(REPLACE "-" "_" SFX_BUS_NAME "${SFX_APPSTREAM_ID}")
string(REGEX REPLACE "(^|\\.)([0-9])" "\\1_\\2" SFX_BUS_NAME "${SFX_BUS_NAME}")
