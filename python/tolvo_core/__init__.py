"""Native core of the Tolvo template language.

The five services live in the native extension module and are offered here as
submodules: ``html_transform``, ``i18n``, ``safe_eval``, ``template_formatter``
and ``template_parser``. ``from tolvo_core.template_parser import parse_template``
works as for any package.
"""

import sys as _sys

from tolvo_core import _tolvo_core as _native

html_transform = _native.html_transform
i18n = _native.i18n
safe_eval = _native.safe_eval
template_formatter = _native.template_formatter
template_parser = _native.template_parser

# The native module keeps its submodules out of sys.modules; the package
# enters them under its own name so that dotted imports find them.
for _name in _native.__all__:
    _sys.modules.setdefault(f"{__name__}.{_name}", getattr(_native, _name))
del _name

__all__ = list(_native.__all__)
