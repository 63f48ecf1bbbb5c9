# The plug-ins' Debian packages as scripts/package-test.sh checks them once installed: one check
# of each from the installed files alone (no build tree, no PYTHONPATH, no module path), with
# whatever it writes in a folder of its own. Needs fail(); SAMPLE is samples/sakura.pi.

# The packages, as scripts/package.sh makes them.
plugin_package_names=(gimp-plugin-orvale-pi imagemagick-6-coder-orvale-pi python3-orvale-pi)

# GIMP finds file-pi among its own plug-ins: a batch session with a fresh profile loads a Pi.
check_installed_gimp_plugin() {  # SAMPLE FOLDER
  local profile=$2/gimp-profile facts=$2/gimp-facts
  mkdir -p "$profile" "$2/gimp-home"
  timeout 180 env -u DISPLAY GIMP2_DIRECTORY="$profile" HOME="$2/gimp-home" XDG_CACHE_HOME="$2/gimp-home/cache" \
    gimp -i -d -f -b "(let ((image (car (file-pi-load RUN-NONINTERACTIVE \"$1\" \"x\"))) (port (open-output-file \"$facts\")))
      (write (list (car (gimp-image-width image)) (car (gimp-image-base-type image))
                   (car (gimp-image-get-colormap image))) port) (close-output-port port))" \
    -b '(gimp-quit 0)' >"$2/gimp-output" 2>&1 || fail "gimp -i: status $? ($(tail -n 3 "$2/gimp-output"))"
  [ "$(cat "$facts" 2>/dev/null)" = "(416 2 48)" ] ||
    fail "GIMP's file-pi-load of $1 says '$(cat "$facts" 2>/dev/null)', not an indexed 416-wide image of 48 colour bytes"
}

# ImageMagick finds the PI coder in its own coders folder.
check_installed_magick_coder() {  # SAMPLE FOLDER
  local line
  line=$(cd "$2" && env -u MAGICK_CODER_MODULE_PATH identify "$1" 2>&1) || fail "identify $1: $line"
  case "$line" in *" PI 192x144 "*" 16c "*) ;; *) fail "identify $1 says '$line'" ;; esac
  env -u MAGICK_CODER_MODULE_PATH identify -list format | grep -Eq '^ +PI\*? +PI +rw' ||
    fail "identify -list format does not list PI as readable and writable"
}

# Debian's python3 imports orvale_pi from its own path, and Pillow opens a Pi with it.
check_installed_python_module() {  # SAMPLE FOLDER
  local said
  said=$(cd "$2" && env -u PYTHONPATH -u LD_LIBRARY_PATH /usr/bin/python3 -c '
import sys
from PIL import Image
import orvale_pi
with Image.open(sys.argv[1]) as im:
    im.load()
    print(orvale_pi.__file__, im.format, im.mode, im.size, im.info["comment"], im.info["position"])' "$1" 2>&1) ||
    fail "python3: $said"
  [ "$said" = "/usr/lib/python3/dist-packages/orvale_pi/__init__.py PI P (192, 144) 桜の紋 / Cherry blossom crest (224, 168)" ] ||
    fail "python3 with orvale_pi says '$said'"
}
