"""Shared set-up of the module's tests: one table folder for the whole session (the tables
are built by the first run and read by the others) and the ruvak program of the build."""

import os
import shutil

import pytest


@pytest.fixture(scope="session", autouse=True)
def tables(tmp_path_factory):
    folder = tmp_path_factory.mktemp("tables")
    source = os.path.join(os.environ.get("RUVAK_SOURCE_DIR", "."), "Tables")
    for name in os.listdir(source):
        if name.endswith(".den"):
            shutil.copy(os.path.join(source, name), folder)
    os.environ["TABLES3DDIR"] = str(folder) + "/"
    os.environ["EDTDIR"] = str(folder) + "/"
    return folder
