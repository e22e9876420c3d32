"""The binding keeps its own names of the reader's parameter record (it cannot link the card
library): they must match the names and offsets the tool reports, which come from cards/."""

import dataclasses
import json
import os
import subprocess

import pytest

import lumarc

# Every byte distinct, so a field read at the wrong offset shows; the baud code stays the
# simulator's own rate.
RECORD = "0211223344556677"


@pytest.fixture
def tool():
    path = os.environ.get("LUMARC_CLI")
    if not path:
        pytest.skip("LUMARC_CLI is not set: the lumarc tool was not built")
    return path


def test_parameter_names_and_offsets_are_the_tools(tmp_path, tool):
    scenario = tmp_path / "reader.json"
    scenario.write_text(json.dumps({"reader": {"parameters": RECORD}}))
    with lumarc.Simulator(scenario=scenario, hid=False) as sim:
        sim.apply_environment()
        environment = dict(os.environ)
        run = subprocess.run([tool, "--reader", sim.serial_path, "--json", "params"],
                             env=environment, capture_output=True, text=True, timeout=30,
                             check=False)
        assert run.returncode == 0, run.stderr
        reported = json.loads(run.stdout)
        with lumarc.Reader(sim.serial_path) as reader:
            params = reader.parameters()

    assert reported.pop("record") == RECORD
    covered = {}
    for field in dataclasses.fields(lumarc.ReaderParameters):
        value = getattr(params, field.name)
        if field.name == "raw":
            assert value.hex().upper() == RECORD
        elif isinstance(value, int):
            covered[field.name] = value
        else:
            # A field of several bytes: the tool names each byte "<name>_<n>", from 1.
            stem = field.name.removesuffix("s")
            for i, byte in enumerate(value):
                covered[f"{stem}_{i + 1}"] = byte
    assert covered == reported
